#pragma once
// Frame pacing: each frame begins one period after the previous one began; with presents that
// wait for the display's blank (--vsync), it may begin just after a blank instead. Pacer waits
// for that start (a desktop loop); AnimationPacer decides it at animation frames that call back
// and may not wait (a browser's).

#include <cstdint>
#include <vector>

#include "engine/platform.hpp"
#include "engine/refresh_lock.hpp"

namespace engine {

// The whole part of the game speed that paces frames: at least 1, so a period is never longer
// than one second (speed 1.5 runs one frame a second).
int pacing_rate(double speed);

class Pacer {
 public:
  // Waits for the next frame's start and returns it. The period is 1e9 / rate nanoseconds, kept
  // exact by carrying the remainder, so 60 frames take exactly one second. A frame that starts
  // late starts the count afresh: later frames do not rush to catch up.
  std::int64_t wait(Clock& clock, int rate) {
    return started_ ? wait_for_clock(clock, rate) : start(clock, rate);
  }
  // The same on a display whose presents wait for its blank. While the display's rate is a
  // whole multiple k of `rate` (RefreshLock), the frame begins once the previous picture has
  // been shown k times, presenting it again as needed; otherwise, and whenever the display
  // cannot keep that up, it begins by the clock as above. Presents that return at once, without
  // waiting, never make frames begin sooner than three quarters of a period apart, except to
  // fill a swap chain's queue again (at most RefreshLock::kMaxQueued frames) after a frame that
  // was late by whole refreshes or after the clock paced.
  std::int64_t wait(Clock& clock, Vsync& vsync, int rate);

  const RefreshLock& refresh() const { return lock_; }

 private:
  // The first wait, which only starts the count; then the clock's wait.
  std::int64_t start(Clock& clock, int rate);
  std::int64_t wait_for_clock(Clock& clock, int rate);
  // A new rate (at least 1): its period and the nanoseconds' fraction it leaves, counted afresh.
  void set_rate(int rate);
  void take_presents(Vsync& vsync);
  // Shows the picture again, back to back, to measure the refresh; stops in time for `until`.
  void probe(Clock& clock, Vsync& vsync, std::int64_t until);

  bool started_ = false;
  std::int64_t last_start_ = 0;
  std::int64_t remainder_ = 0;  // carried nanosecond fraction, in units of 1/rate
  int rate_ = 0;
  std::int64_t period_ = 0;       // 1e9 / rate_ nanoseconds, whole
  std::int64_t period_rest_ = 0;  // 1e9 % rate_

  RefreshLock lock_;
  bool stopped_waiting_ = false;
  std::vector<Present> presents_;
  Present last_present_;
  // Steps that may begin at once, presents returning without a wait, after a late one that
  // emptied the swap chain's queue.
  int refill_ = 0;
};

// Pacing for a platform that calls back at its own animation frames (a browser's, once per
// display refresh, irregular or rare in a background tab) and where nothing may wait: at each
// animation frame it says how many frames to run, so that they keep the game's rate whatever the
// animation frames' rate is. By the clock, frame n is due at the start plus n periods; an
// animation frame runs the frames due by half an animation frame (or half a period, if shorter)
// after it began, so each runs the frames nearest to it: one at 60 Hz, two at 30 Hz, one at two
// of every five at 144 Hz, and at 59.94 Hz one, with two once in 16 s. A frame later than one
// animation frame (a tab hidden and shown again, a hitch) runs alone and starts the count
// afresh: what could not run is dropped, as on the desktop, never made up in a burst. Following
// the display (--vsync), each animation frame counts as a present that waited for its blank: while
// the display's rate is a whole multiple k of the frames' rate (RefreshLock), a frame runs at
// every k-th animation frame; otherwise the clock decides as above.
class AnimationPacer {
 public:
  // The most frames one animation frame may run: what a 15 Hz display needs at 60 a second.
  static constexpr int kMaxFramesPerAnimationFrame = 4;
  // A frame may be as late as the longest recent animation frame (and half a period), but never
  // later than this: slower animation frames (a background tab's) run one frame each.
  static constexpr std::int64_t kLongestAnimationFrameNs = 50'000'000;

  // `most_per_animation_frame`: a page that plays a run k times as fast (at k times the rate)
  // lets an animation frame run k times as many.
  explicit AnimationPacer(bool follow_display = false,
                          int most_per_animation_frame = kMaxFramesPerAnimationFrame)
      : follow_display_(follow_display), most_(most_per_animation_frame) {}

  // An animation frame began at `now_ns`; `frame_due` then tells what to run in it.
  void animation_frame(std::int64_t now_ns);
  // True when the next frame, at `rate` frames a second, is due in the current animation frame;
  // it then counts as begun. Ask again after running it (with the rate it left).
  bool frame_due(int rate);
  // The current animation frame's work ended at `end_ns`.
  void animation_frame_done(std::int64_t end_ns);

  const RefreshLock& refresh() const { return lock_; }
  // The animation frames' usual interval (the median of the recent ones); 0 before two of them.
  std::int64_t animation_interval_ns() const { return interval_ns_; }
  // Frames that were later than an animation frame could explain and started the count afresh.
  std::uint64_t late_starts() const { return late_starts_; }

 private:
  static constexpr std::size_t kIntervals = 15;

  bool follow_display_;
  int most_;
  bool in_frame_ = false;
  std::int64_t now_ = 0;
  bool have_previous_ = false;
  std::int64_t previous_begin_ = 0;
  std::int64_t previous_end_ = 0;
  std::vector<std::int64_t> intervals_;  // the recent ones, oldest first
  std::int64_t interval_ns_ = 0;
  std::int64_t longest_ns_ =
      kLongestAnimationFrameNs;  // the longest of the recent intervals before the current one
  int ran_ = 0;                  // frames run in the current animation frame
  std::uint64_t late_starts_ = 0;

  bool started_ = false;
  std::int64_t last_start_ = 0;
  std::int64_t remainder_ = 0;  // carried nanosecond fraction, in units of 1/rate
  int rate_ = 0;

  RefreshLock lock_;
  std::vector<Present> probe_;
  int step_k_ = -1;  // refreshes the pending frame is shown for (0: the clock), once decided
};

}  // namespace engine
