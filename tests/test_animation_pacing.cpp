// Frames paced by animation frames that call back and may not wait (a browser's): the game's own
// rate at every display rate, the freeze a second long, and nothing made up in a burst after a
// hidden tab or a hitch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/pacing.hpp"

namespace {

using engine::AnimationPacer;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;

// Animation frames at `hz`, each up to `jitter` early or late, as a page's callbacks come; every
// frame the game runs takes `work`.
class Page {
 public:
  Page(double hz, bool follow_display, std::int64_t jitter = 300'000, std::uint64_t seed = 1)
      : pacer(follow_display), period_(1e9 / hz), jitter_(jitter), random_(seed) {}

  // The animation frames of the next `seconds`; returns the frames run in each.
  std::vector<int> run(double seconds, int rate = 60) {
    std::vector<int> per;
    const auto n = static_cast<std::int64_t>(std::llround(seconds * 1e9 / period_));
    for (std::int64_t i = 0; i < n; ++i)
      per.push_back(animation_frame(rate));
    return per;
  }
  // One animation frame at the next refresh.
  int animation_frame(int rate = 60) {
    ++refresh_;
    const auto t = static_cast<std::int64_t>(std::llround(static_cast<double>(refresh_) * period_));
    return at(base_ + t + jitter(), rate);
  }
  // An animation frame at `t`; the refreshes go on from there.
  int at(std::int64_t t, int rate = 60) {
    now = std::max(now, t);
    pacer.animation_frame(now);
    int ran = 0;
    while (pacer.frame_due(rate)) {
      starts.push_back(now);
      ++ran;
      now += work;
    }
    pacer.animation_frame_done(now);
    return ran;
  }
  // No animation frames for `ns` (a hidden tab); they come back at the display's refresh.
  void skip(std::int64_t ns) { base_ += ns; }

  // Frames a second from frame `first` to the last, over the time the animation frames covered.
  double rate_from(std::size_t first) const {
    return static_cast<double>(starts.size() - 1 - first) * 1e9 /
           static_cast<double>(starts.back() - starts[first]);
  }

  AnimationPacer pacer;
  std::int64_t work = 2 * kMs;
  std::int64_t now = 0;
  std::vector<std::int64_t> starts;

 private:
  std::int64_t jitter() {
    random_ = random_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(random_ >> 11) / 9007199254740992.0;
    return static_cast<std::int64_t>((u * 2.0 - 1.0) * static_cast<double>(jitter_));
  }

  double period_;
  std::int64_t jitter_;
  std::uint64_t random_;
  std::int64_t base_ = 1'000 * kMs;
  std::int64_t refresh_ = 0;
};

TEST(AnimationPacing, SixtyFramesASecondAtEveryDisplayRate) {
  struct Case {
    double hz;
    bool follow_display;
    double rate;         // frames a second expected
    int most_per_frame;  // frames one animation frame may run
  };
  const Case cases[] = {
      {30, false, 60, 2},
      {59.94, false, 60, 2},
      {60, false, 60, 1},
      {120, false, 60, 1},
      {144, false, 60, 1},
      {75, false, 60, 1},
      // Following the display: one frame per refresh or two where the rate is a whole multiple
      // of 60 within 1 % (59.94 Hz runs the game 0.1 % slow, as the desktop does with --vsync);
      // the clock elsewhere, and where the display is slower than the frames.
      {59.94, true, 59.94, 1},
      {60, true, 60, 1},
      {120, true, 60, 1},
      {144, true, 60, 1},
      {30, true, 60, 2},
      {75, true, 60, 1},
  };
  for (const Case& c : cases) {
    Page page(c.hz, c.follow_display);
    page.run(2);  // the display is measured, the lock taken
    const std::size_t first = page.starts.size();
    const std::vector<int> per = page.run(60);
    const double rate = page.rate_from(first);
    EXPECT_EQ(page.pacer.late_starts(), 0u) << c.hz << " Hz, follow " << c.follow_display;
    EXPECT_NEAR(rate, c.rate, c.rate * 0.0005) << c.hz << " Hz, follow " << c.follow_display;
    EXPECT_LE(*std::max_element(per.begin(), per.end()), c.most_per_frame)
        << c.hz << " Hz, follow " << c.follow_display;
  }
}

TEST(AnimationPacing, FollowingTheDisplayShowsEachFrameTheSameNumberOfTimes) {
  for (const double hz : {60.0, 120.0, 59.94}) {
    Page page(hz, true);
    page.run(2);
    const std::vector<int> per = page.run(20);
    const std::size_t k = hz > 100 ? 2 : 1;
    // One frame every k refreshes: the refreshes between two frames are k apart, always.
    std::vector<std::size_t> with;
    for (std::size_t i = 0; i < per.size(); ++i) {
      ASSERT_LE(per[i], 1) << hz;
      if (per[i] == 1)
        with.push_back(i);
    }
    for (std::size_t i = 1; i < with.size(); ++i)
      ASSERT_EQ(with[i] - with[i - 1], k) << hz << " at refresh " << with[i];
    EXPECT_TRUE(page.pacer.refresh().locked()) << hz;
  }
}

TEST(AnimationPacing, TheFreezeLastsOneSecond) {
  for (const bool follow : {false, true}) {
    for (const double hz : {60.0, 144.0, 30.0}) {
      Page page(hz, follow);
      page.run(2);
      const std::int64_t touch = page.starts.back();
      page.run(1.5, 1);  // the freeze after a touch: one frame a second
      ASSERT_GE(page.starts.size(), 2u);
      const std::int64_t next = page.starts.back();
      EXPECT_NEAR(static_cast<double>(next - touch), 1e9, 1e9 / hz) << hz << " follow " << follow;
    }
  }
}

TEST(AnimationPacing, PlayingTwiceOrFourTimesAsFastKeepsThatRateAndAShorterFreeze) {
  // A run watched k times as fast: k times the rate, and k times as many frames allowed to an
  // animation frame, so that a slow display keeps the rate too; the freeze lasts 1/k s.
  for (const int times : {2, 4}) {
    for (const double hz : {30.0, 60.0, 144.0}) {
      Page page(hz, false);
      page.pacer = AnimationPacer(false, AnimationPacer::kMaxFramesPerAnimationFrame * times);
      page.run(2, 60 * times);
      const std::vector<int> per = page.run(20, 60 * times);
      // 20 s of frames, give or take what one animation frame runs.
      const int most = static_cast<int>(std::ceil(60.0 * times / hz)) + 1;
      int ran = 0;
      for (const int n : per)
        ran += n;
      EXPECT_EQ(page.pacer.late_starts(), 0u) << times << "x at " << hz << " Hz";
      EXPECT_NEAR(ran, 20 * 60 * times, most) << times << "x at " << hz << " Hz";
      EXPECT_LE(*std::max_element(per.begin(), per.end()), most) << times << "x at " << hz << " Hz";
      const std::int64_t touch = page.starts.back();
      page.run(1.5 / times, times);
      EXPECT_NEAR(static_cast<double>(page.starts.back() - touch), 1e9 / times, 1e9 / hz)
          << times << "x at " << hz << " Hz";
    }
  }
}

TEST(AnimationPacing, AHiddenTabOrAHitchRunsOneFrameAndNothingIsMadeUp) {
  struct Case {
    double hz;
    bool follow_display;
    std::int64_t gap;
  };
  const Case cases[] = {{60, false, 5 * kSecond}, {60, true, 5 * kSecond},
                        {144, false, 200 * kMs},  {30, false, 5 * kSecond},
                        {120, true, 100 * kMs},   {59.94, false, 70 * kMs}};
  for (const Case& c : cases) {
    Page page(c.hz, c.follow_display);
    page.run(2);
    page.skip(c.gap);
    const std::uint64_t late_before = page.pacer.late_starts();
    const int at_return = page.animation_frame();
    EXPECT_EQ(at_return, 1) << c.hz << " Hz, gap " << c.gap;
    // By the clock the late frame starts the count afresh; following the display there is no
    // count, the frame simply runs at the next refresh.
    EXPECT_EQ(page.pacer.late_starts(), late_before + (c.follow_display ? 0 : 1))
        << c.hz << " Hz, gap " << c.gap;
    const std::size_t first = page.starts.size() - 1;
    const std::vector<int> per = page.run(5);
    EXPECT_LE(*std::max_element(per.begin(), per.end()), c.hz < 40 ? 2 : 1) << c.hz;
    EXPECT_NEAR(page.rate_from(first), 60, 0.1) << c.hz << " Hz, gap " << c.gap;
  }
}

TEST(AnimationPacing, ABackgroundTabsRareCallbacksRunOneFrameEach) {
  Page page(60, false);
  page.run(2);
  std::int64_t t = page.now;
  std::uint64_t r = 7;
  for (int i = 0; i < 40; ++i) {
    r = r * 6364136223846793005ULL + 1442695040888963407ULL;
    t += 200 * kMs + static_cast<std::int64_t>(r >> 34) % (1'300 * kMs);  // 0.2 to 1.5 s
    EXPECT_EQ(page.at(t), 1) << i;
  }
}

TEST(AnimationPacing, FramesAreNeverRunBeforeTheyAreDueOnFastIrregularCallbacks) {
  // Callbacks every 1 to 9 ms: frames keep their rate, no callback runs two, and no frame runs
  // ahead of the clock by more than half a callback.
  Page page(60, false);
  std::int64_t t = page.now;
  std::uint64_t r = 3;
  for (int i = 0; i < 20'000; ++i) {
    r = r * 6364136223846793005ULL + 1442695040888963407ULL;
    t += kMs + static_cast<std::int64_t>(r >> 34) % (8 * kMs);
    EXPECT_LE(page.at(t), 1);
  }
  EXPECT_NEAR(page.rate_from(10), 60, 0.03);
  for (std::size_t i = 1; i < page.starts.size(); ++i) {
    const auto due = static_cast<std::int64_t>(i) * kSecond / 60;
    EXPECT_GE(page.starts[i] - page.starts[0], due - 9 * kMs / 2) << i;
  }
}

}  // namespace
