// Steps paced by the display's refresh (--vsync), on simulated displays: what the refresh lock
// makes of present timestamps, and the pacer on top of it: each step shown the same number of
// times, the freeze a second long, and the clock taking over whenever the display cannot pace.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/pacing.hpp"
#include "engine/refresh_lock.hpp"
#include "sim/simulated_display.hpp"

namespace {

using engine::Pacer;
using engine::Present;
using engine::RefreshLock;
using sim::SimulatedDisplay;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;

SimulatedDisplay::Settings at(double hz, bool vsync = true) {
  SimulatedDisplay::Settings s;
  s.hz = hz;
  s.vsync = vsync;
  return s;
}

SimulatedDisplay::Settings queued_at(double hz, int queue) {
  SimulatedDisplay::Settings s = at(hz);
  s.queue = queue;
  return s;
}

// A display as real machines have it: a swap chain queueing `queue` pictures, blanks starting
// at `phase` of a period and drifting 100 parts a million to and fro over a minute, and one
// sleep, wait or frame's work in a hundred ending 2 to 6 ms late.
SimulatedDisplay::Settings real(double hz, int queue, double phase, std::uint64_t seed = 1) {
  SimulatedDisplay::Settings s = queued_at(hz, queue);
  s.phase = phase;
  s.drift_ppm = 100.0;
  s.late_share = 0.01;
  s.seed = seed;
  return s;
}

// The pacer's probe: one picture presented back to back.
std::vector<Present> probe_of(SimulatedDisplay& display) {
  display.present(1);
  for (int i = 1; i < RefreshLock::kProbePresents; ++i)
    display.present_again();
  std::vector<Present> presents;
  display.take_presents(presents);
  return presents;
}

// Frames of the game on a simulated display: pace, work, present. Keeps every frame's start.
class Game {
 public:
  explicit Game(const SimulatedDisplay::Settings& s, bool by_display = true)
      : display(s), by_display_(by_display) {}

  void frames(int n, int rate = 60, std::int64_t work = 2 * kMs) {
    for (int i = 0; i < n; ++i)
      frame(rate, work);
  }
  void frame(int rate = 60, std::int64_t work = 2 * kMs) {
    starts.push_back(by_display_ ? pacer.wait(display, display, rate) : pacer.wait(display, rate));
    display.work(work);
    display.present(++frame_);
  }
  std::uint64_t frame_count() const { return frame_; }
  // Steps a second over the frames from `first` on.
  double rate_from(std::size_t first) const {
    return static_cast<double>(starts.size() - 1 - first) * 1e9 /
           static_cast<double>(starts.back() - starts[first]);
  }
  // How many blanks each frame was on screen for.
  std::vector<int> times_shown() const {
    std::vector<int> times(frame_ + 1, 0);
    for (std::uint64_t f : display.frames_at_blanks())
      ++times[f];
    return times;
  }
  // Frames from `first` on, up to the one on screen at the end (those after it are still
  // queued), shown for other than `fewest` to `most` refreshes: {more, fewer, never}.
  std::array<int, 3> off_count(std::uint64_t first, int fewest, int most) const {
    const std::vector<std::uint64_t> blanks = display.frames_at_blanks();
    std::vector<int> shown(frame_ + 1, 0);
    for (std::uint64_t f : blanks)
      ++shown[f];
    std::array<int, 3> off{0, 0, 0};
    for (std::uint64_t f = first; f < blanks.back(); ++f) {
      if (shown[f] > most)
        ++off[0];
      else if (shown[f] == 0)
        ++off[2];
      else if (shown[f] < fewest)
        ++off[1];
    }
    return off;
  }
  std::int64_t shortest_period_from(std::size_t first) const {
    std::int64_t shortest = kSecond;
    for (std::size_t i = first + 1; i < starts.size(); ++i)
      shortest = std::min(shortest, starts[i] - starts[i - 1]);
    return shortest;
  }

  SimulatedDisplay display;
  Pacer pacer;
  std::vector<std::int64_t> starts;

 private:
  bool by_display_;
  std::uint64_t frame_ = 0;
};

TEST(RefreshLock, MeasuresTheRefreshAndFollowsOnlyWholeMultiplesOfTheStepRate) {
  struct Case {
    double hz;
    int refreshes_per_step;  // at 60 steps a second; 0: the clock paces
  };
  const Case cases[] = {
      {59.94, 1}, {60.0, 1},   {60.5, 1},  {59.3, 0},  // 59.3 is 1.2 % slow
      {75.0, 0},  {119.88, 2}, {120.0, 2}, {144.0, 0},
      {180.0, 3}, {240.0, 4},  {300.0, 0},  // five refreshes a step: the clock's
      {30.0, 0},                            // a step would need half a refresh
  };
  for (const Case& c : cases) {
    SimulatedDisplay display(at(c.hz));
    RefreshLock lock;
    lock.measure(probe_of(display));
    ASSERT_TRUE(lock.waits_for_blank()) << c.hz << " Hz";
    // Eight presents, each returning up to 0.23 ms after its blank.
    EXPECT_NEAR(lock.period_ns(), 1e9 / c.hz, 30'000) << c.hz << " Hz";
    EXPECT_EQ(lock.pace(60), c.refreshes_per_step) << c.hz << " Hz";
    EXPECT_EQ(lock.pace(1), 0) << c.hz << " Hz: the freeze stays on the clock";
  }
}

TEST(RefreshLock, PresentsThatDoNotWaitOrTooFewOfThemLeaveTheClockInCharge) {
  SimulatedDisplay no_vsync(at(60.0, false));
  RefreshLock lock;
  lock.measure(probe_of(no_vsync));
  EXPECT_FALSE(lock.waits_for_blank());
  EXPECT_TRUE(lock.wants_probe());
  EXPECT_EQ(lock.pace(60), 0);

  SimulatedDisplay display(at(60.0));
  std::vector<Present> probe = probe_of(display);
  probe.resize(3);
  lock.measure(probe);
  EXPECT_TRUE(lock.wants_probe());
  EXPECT_EQ(lock.pace(60), 0);
}

TEST(RefreshLock, AProbeInterruptedOnceStillMeasures) {
  SimulatedDisplay display(at(60.0));
  std::vector<Present> probe = probe_of(display);
  // The process was descheduled across one blank: one interval of two refreshes.
  for (std::size_t i = 4; i < probe.size(); ++i) {
    probe[i].asked_ns += kSecond / 60;
    probe[i].returned_ns += kSecond / 60;
  }
  RefreshLock lock;
  lock.measure(probe);
  ASSERT_TRUE(lock.waits_for_blank());
  EXPECT_NEAR(lock.period_ns(), 1e9 / 60, 30'000);
}

// Once following the display, an estimate that drifts a little past 1 % keeps following it; a
// display found there at the start does not lock, and one further off lets go.
TEST(RefreshLock, FollowsTheEstimateWithHysteresisAtTheEdge) {
  const auto drift_to = [](RefreshLock& lock, double hz) {
    SimulatedDisplay display(at(hz));
    std::vector<Present> presents = probe_of(display);
    for (int i = 0; i < 8000; ++i)
      display.present_again();
    std::vector<Present> more;
    display.take_presents(more);
    presents.insert(presents.end(), more.begin(), more.end());
    for (const Present& p : presents)
      lock.presented(p);
  };
  RefreshLock lock;
  SimulatedDisplay start(at(60.5));
  lock.measure(probe_of(start));
  ASSERT_EQ(lock.pace(60), 1);
  drift_to(lock, 60.66);  // 1.1 % fast
  EXPECT_NEAR(1e9 / lock.period_ns(), 60.66, 0.01);
  EXPECT_EQ(lock.pace(60), 1) << "kept";
  drift_to(lock, 61.0);
  EXPECT_EQ(lock.pace(60), 0) << "1.7 % fast";

  RefreshLock fresh;
  SimulatedDisplay edge(at(60.66));
  fresh.measure(probe_of(edge));
  EXPECT_EQ(fresh.pace(60), 0) << "not locked at 1.1 %";
}

// The goal: nothing shown twice or skipped, the step rate the display's over k.
TEST(DisplayPacing, EachStepIsShownTheSameNumberOfTimes) {
  struct Case {
    double hz;
    int times;
  };
  for (const Case c : {Case{59.94, 1}, Case{60.0, 1}, Case{60.05, 1}, Case{119.88, 2},
                       Case{120.0, 2}, Case{240.0, 4}}) {
    Game game(at(c.hz));
    game.frames(3600);
    EXPECT_TRUE(game.pacer.refresh().step_by_display()) << c.hz;
    const std::vector<int> times = game.times_shown();
    int wrong = 0;
    for (std::uint64_t f = 2; f < game.frame_count(); ++f)
      wrong += times[f] != c.times ? 1 : 0;
    EXPECT_EQ(wrong, 0) << c.hz << " Hz";
    EXPECT_NEAR(game.rate_from(1), c.hz / c.times, c.hz / c.times * 0.0005) << c.hz << " Hz";
    EXPECT_NEAR(game.rate_from(1), 60.0, 0.6) << c.hz << " Hz";
  }
}

// Faster displays keep presents waiting for the blank (no tearing); a slower one would hold the
// steps back to its own rate, so there presents stop waiting.
TEST(DisplayPacing, OtherRatesStayOnTheClockAtSixtyStepsASecond) {
  struct Case {
    double hz;
    bool presents_wait;
  };
  for (const Case c : {Case{75.0, true}, Case{144.0, true}, Case{59.0, false}, Case{50.0, false}}) {
    Game game(at(c.hz));
    game.frames(1200);
    EXPECT_FALSE(game.pacer.refresh().step_by_display()) << c.hz;
    EXPECT_EQ(game.pacer.refresh().waits_for_blank(), c.presents_wait) << c.hz;
    EXPECT_NEAR(game.rate_from(1), 60.0, 0.01) << c.hz << " Hz";
  }
}

// The picture of the touch stands for a second (speed 1.5, one step a second), however steps are
// paced, and display pacing comes back after it.
TEST(DisplayPacing, TheFreezeLastsOneSecondInBothModes) {
  for (bool by_display : {false, true}) {
    Game game(at(59.94), by_display);
    game.frames(100);
    game.frame(60);  // the touch: the speed becomes 1.5
    game.frame(1);   // the restart, one second later
    const std::int64_t freeze = game.starts.back() - game.starts[game.starts.size() - 2];
    EXPECT_GE(freeze, kSecond) << by_display;
    EXPECT_LE(freeze, kSecond + kMs / 10) << by_display;
    game.frames(120);
    EXPECT_EQ(game.pacer.refresh().step_by_display(), by_display);
    const std::vector<int> times = game.times_shown();
    for (std::uint64_t f = game.frame_count() - 100; f < game.frame_count(); ++f)
      EXPECT_EQ(times[f], 1) << "frame " << f;
  }
}

// A display that could not be measured at the start (the window was hidden) is measured during
// the freeze, while the picture stands still, and paces the steps after it.
TEST(DisplayPacing, TheFreezeMeasuresTheRefreshWhenTheStartCouldNot) {
  Game game(at(60.0));
  game.display.set_hidden(true);
  game.frames(10);
  game.display.set_hidden(false);
  game.frames(200);
  EXPECT_TRUE(game.pacer.refresh().wants_probe());
  EXPECT_FALSE(game.pacer.refresh().step_by_display());
  game.frame(60);
  game.frame(1);
  EXPECT_LE(game.starts.back() - game.starts[game.starts.size() - 2], kSecond + kMs / 10);
  EXPECT_FALSE(game.pacer.refresh().wants_probe());
  game.frames(3);
  EXPECT_TRUE(game.pacer.refresh().step_by_display());
}

// A step not ready by its blank is shown a refresh late; the steps after it do not hurry, and a
// second one within a second hands pacing to the clock until steps are ready in time again.
TEST(DisplayPacing, LateStepsAreNeverMadeUpForAndFallBackToTheClock) {
  Game game(at(60.0));
  game.frames(100);
  game.frame(60, 20 * kMs);  // late once
  game.frames(100);
  EXPECT_TRUE(game.pacer.refresh().step_by_display()) << "one late step is forgiven";
  game.frame(60, 20 * kMs);
  game.frames(5);
  game.frame(60, 20 * kMs);  // twice within a second
  game.frames(5);
  EXPECT_FALSE(game.pacer.refresh().locked());
  EXPECT_FALSE(game.pacer.refresh().step_by_display());
  const std::size_t clock_from = game.starts.size() - 1;
  game.frames(100);
  EXPECT_FALSE(game.pacer.refresh().step_by_display());
  EXPECT_NEAR(game.rate_from(clock_from), 60.0, 0.01);
  game.frames(100);
  EXPECT_TRUE(game.pacer.refresh().step_by_display()) << "steps were ready in time again";
  // No step ever started much sooner than a period after the one before.
  EXPECT_GE(game.shortest_period_from(1), kSecond / 60 - kMs / 2);
  const std::vector<int> times = game.times_shown();
  for (std::uint64_t f = 2; f < game.frame_count(); ++f)
    EXPECT_GE(times[f], 1) << "frame " << f << " was never shown";
}

// A driver that stops waiting for the blank must not let the display-paced loop run free.
TEST(DisplayPacing, PresentsThatStopWaitingNeverRunTheGameFast) {
  Game game(at(60.0));
  game.frames(100);
  ASSERT_TRUE(game.pacer.refresh().step_by_display());
  game.display.wait_for_blank(false);  // as a driver that drops vsync
  const std::size_t from = game.starts.size() - 1;
  game.frames(600);
  EXPECT_FALSE(game.pacer.refresh().waits_for_blank());
  EXPECT_GE(game.shortest_period_from(from), kSecond / 60 * 3 / 4);
  EXPECT_NEAR(game.rate_from(from), 60.0, 0.05);
}

// Minimised, nothing is shown and nothing waits: the clock paces; restored, the display again.
TEST(DisplayPacing, AMinimisedWindowIsPacedByTheClock) {
  Game game(at(60.0));
  game.frames(100);
  game.display.set_hidden(true);
  const std::size_t from = game.starts.size() - 1;
  game.frames(300);
  EXPECT_FALSE(game.pacer.refresh().step_by_display());
  EXPECT_NEAR(game.rate_from(from), 60.0, 0.01);
  game.display.set_hidden(false);
  game.frames(200);
  EXPECT_TRUE(game.pacer.refresh().step_by_display());
}

// A swap chain of depth d: the first d presents return at once, each later one at the blank
// that frees a slot, and every blank shows the oldest picture queued, each once, in order.
TEST(SimulatedDisplay, ASwapChainQueuesPicturesAndEachBlankShowsTheOldest) {
  for (int depth = 1; depth <= 3; ++depth) {
    SimulatedDisplay::Settings s = at(60.0);
    s.blank_jitter_ns = 0;
    s.wake_jitter_ns = 0;
    s.queue = depth;
    SimulatedDisplay display(s);
    const int n = depth + 4;
    for (int f = 1; f <= n; ++f)
      ASSERT_TRUE(display.present(static_cast<std::uint64_t>(f)));
    std::vector<Present> presents;
    display.take_presents(presents);
    ASSERT_EQ(presents.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const Present& p = presents[static_cast<std::size_t>(i)];
      // The time starts 1 ms in, blank 1 comes at 16.7 ms.
      const std::int64_t expected =
          i < depth ? p.asked_ns + s.wake_ns : display.blank(i - depth + 1) + s.wake_ns;
      EXPECT_EQ(p.returned_ns, expected) << "depth " << depth << ", present " << i;
    }
    EXPECT_EQ(display.queued(), static_cast<std::size_t>(depth));
    const std::vector<std::uint64_t> shown = display.frames_at_blanks();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(n - depth)) << depth;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i], i + 1) << "depth " << depth << ", blank " << i + 1;
  }
}

TEST(SimulatedDisplay, BlanksStartAtThePhaseAndDriftToAndFro) {
  SimulatedDisplay::Settings s = at(100.0);
  s.blank_jitter_ns = 0;
  s.phase = 0.25;
  SimulatedDisplay still(s);
  EXPECT_EQ(still.blank(0), 2'500'000);
  EXPECT_EQ(still.blank(6000), 60 * kSecond + 2'500'000);
  // 100 parts a million either way over a minute: the phase moves up to 60 s * 1e-4 / (2 pi),
  // 0.95 ms, a quarter of the way in, and is back after the minute.
  s.drift_ppm = 100.0;
  s.drift_period_s = 60.0;
  SimulatedDisplay drifting(s);
  EXPECT_NEAR(static_cast<double>(drifting.blank(1500) - still.blank(1500)), 954'930, 2);
  EXPECT_NEAR(static_cast<double>(drifting.blank(4500) - still.blank(4500)), -954'930, 2);
  EXPECT_NEAR(static_cast<double>(drifting.blank(6000) - still.blank(6000)), 0, 2);
  for (std::int64_t i = 0; i < 6000; i += 250)
    EXPECT_NEAR(static_cast<double>(drifting.blank(i + 1) - drifting.blank(i)), 1e7, 1e7 * 1e-4)
        << i;
}

// One sleep (or frame's work) in a hundred ends 2 to 6 ms late; the others as before.
TEST(SimulatedDisplay, SomeSleepsAndWorkEndMillisecondsLate) {
  for (double share : {0.0, 0.01}) {
    SimulatedDisplay::Settings s = at(60.0);
    s.late_share = share;
    SimulatedDisplay display(s);
    int late = 0;
    for (int i = 0; i < 20'000; ++i) {
      const std::int64_t deadline = display.now_ns() + kMs;
      if (i % 2 == 0)
        display.sleep_until(deadline);
      else
        display.work(kMs);
      const std::int64_t over = display.now_ns() - deadline;
      EXPECT_TRUE(over <= s.oversleep_ns || (over >= 2 * kMs && over <= 6 * kMs + s.oversleep_ns))
          << over;
      late += over > s.oversleep_ns ? 1 : 0;
    }
    EXPECT_NEAR(late, 20'000 * share, 20'000 * share * 0.25 + 0.5) << share;
  }
}

// A probe on a queued swap chain begins with presents that return at once; one woken late
// returns milliseconds after its blank and the next one as much sooner. Neither hides the
// refresh.
TEST(RefreshLock, MeasuresThroughAQueueAndAPresentWokenLate) {
  for (int depth = 1; depth <= 3; ++depth) {
    for (double phase : {0.0, 0.3, 0.6, 0.9}) {
      SimulatedDisplay::Settings s = at(59.94);
      s.queue = depth;
      s.phase = phase;
      Game game(s);
      game.frames(1);
      EXPECT_TRUE(game.pacer.refresh().waits_for_blank()) << depth << " " << phase;
      EXPECT_NEAR(game.pacer.refresh().period_ns(), 1e9 / 59.94, 30'000) << depth << " " << phase;
    }
  }
  for (double hz : {60.0, 120.0}) {
    SimulatedDisplay display(at(hz));
    std::vector<Present> probe = probe_of(display);
    probe[4].returned_ns += 5 * kMs;
    probe[5].asked_ns = probe[4].returned_ns;
    RefreshLock lock;
    lock.measure(probe);
    ASSERT_TRUE(lock.waits_for_blank()) << hz;
    EXPECT_NEAR(lock.period_ns(), 1e9 / hz, 30'000) << hz;
  }
}

// The goal on displays as real machines have them: at 59.94, 60, 119.88 and 120 Hz, with a swap
// chain of 1 to 3 pictures, blanks at any phase and drifting, and sleeps, waits and work now and
// then 2 to 6 ms late, the display paces every step and shows each the same number of times.
TEST(DisplayPacing, HoldsOnQueuedSwapChainsAtEveryPhase) {
  for (double hz : {59.94, 60.0, 119.88, 120.0}) {
    const int k = hz > 100.0 ? 2 : 1;
    for (int depth = 1; depth <= 3; ++depth) {
      for (int phase = 0; phase < 8; ++phase) {
        Game game(real(hz, depth, phase / 8.0, static_cast<std::uint64_t>(phase + 1)));
        game.frames(1800);
        const std::string where = std::to_string(hz) + " Hz, queue " + std::to_string(depth) +
                                  ", phase " + std::to_string(phase) + "/8";
        EXPECT_TRUE(game.pacer.refresh().step_by_display()) << where;
        EXPECT_EQ(game.off_count(2, k, k), (std::array<int, 3>{0, 0, 0})) << where;
        EXPECT_NEAR(game.rate_from(1), hz / k, hz / k * 0.0005) << where;
      }
    }
  }
}

// 144 Hz is no whole multiple of 60: the clock paces at 60 steps a second, presents still wait,
// and each step is shown two or three times, whatever the queue and the phase (none of the
// machine's lateness here: a step 2 ms late can miss its blank by the clock).
TEST(DisplayPacing, At144HzTheClockPacesEveryQueueAndPhase) {
  for (int depth = 0; depth <= 3; ++depth) {
    for (int phase = 0; phase < 8; ++phase) {
      SimulatedDisplay::Settings s = real(144.0, depth, phase / 8.0);
      s.late_share = 0.0;
      Game game(s);
      game.frames(1800);
      const std::string where =
          "queue " + std::to_string(depth) + ", phase " + std::to_string(phase) + "/8";
      EXPECT_FALSE(game.pacer.refresh().step_by_display()) << where;
      EXPECT_TRUE(game.pacer.refresh().waits_for_blank()) << where;
      // From frame 5: the first ones wait behind the probe's pictures in the queue, and with
      // three of them queued, frames 1 and 2 are shown once.
      EXPECT_EQ(game.off_count(5, 2, 3), (std::array<int, 3>{0, 0, 0})) << where;
      EXPECT_NEAR(game.rate_from(1), 60.0, 0.01) << where;
    }
  }
  // With it, presents that found room in the queue return at no time in particular: the refresh
  // measured stays 144 Hz's, and the steps never follow the display at 72 a second.
  for (int depth = 1; depth <= 3; ++depth) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      Game game(real(144.0, depth, 0.5, seed));
      game.frames(6000);
      const std::string where = "queue " + std::to_string(depth) + ", seed " + std::to_string(seed);
      EXPECT_NEAR(game.pacer.refresh().period_ns(), 1e9 / 144, 30'000) << where;
      EXPECT_NEAR(game.rate_from(1), 60.0, 0.01) << where;
      EXPECT_GE(game.shortest_period_from(1), kSecond / 60 / 2) << where;
    }
  }
}

// A step late by three refreshes empties a queued swap chain: the display shows the last picture
// again meanwhile, and the steps after it begin at once until the queue is full again, each shown
// once. The display keeps pacing.
TEST(DisplayPacing, AStepLateByRefreshesIsMadeGoodByTheQueue) {
  for (int depth = 1; depth <= 3; ++depth) {
    Game game(queued_at(60.0, depth));
    game.frames(200);
    game.frame(60, 60 * kMs);
    const std::uint64_t late = game.frame_count();
    const std::size_t after = game.starts.size() + 5;
    game.frames(400);
    EXPECT_TRUE(game.pacer.refresh().step_by_display()) << depth;
    EXPECT_EQ(game.off_count(late + 1, 1, 1), (std::array<int, 3>{0, 0, 0})) << depth;
    EXPECT_NEAR(game.rate_from(after), 60.0, 0.01) << depth;
  }
}

// Handed to the clock by two late steps, a queued swap chain is followed again once steps are
// ready in time: the clock's steps left the queue short, and the first steps the display paces
// fill it.
TEST(DisplayPacing, AQueuedSwapChainIsFollowedAgainAfterTheClock) {
  for (int depth = 1; depth <= 3; ++depth) {
    Game game(queued_at(120.0, depth));
    game.frames(100);
    game.frame(60, 20 * kMs);
    game.frames(5);
    game.frame(60, 20 * kMs);
    game.frames(5);
    EXPECT_FALSE(game.pacer.refresh().step_by_display()) << depth;
    game.frames(200);
    EXPECT_TRUE(game.pacer.refresh().step_by_display()) << depth;
    EXPECT_TRUE(game.pacer.refresh().waits_for_blank()) << depth;
    const std::uint64_t from = game.frame_count() - 50;
    EXPECT_EQ(game.off_count(from, 2, 2), (std::array<int, 3>{0, 0, 0})) << depth;
  }
}

}  // namespace
