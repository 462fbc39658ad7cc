#pragma once
// Display-paced steps (--vsync): how long the display's refresh is, measured from when presents
// return; how many refreshes a step is shown for; and whether steps follow the display or the
// clock. Pure logic on timestamps, so it can be shown and measured on a simulated display.
//
// Steps follow the display only when its refresh rate is within 1 % of a whole multiple k of the
// steps a second (59.94, 60 and 120 Hz for 60 steps a second): one step every k refreshes, each
// step shown k times, and the game runs up to 1 % fast or slow. At other rates (75, 144 Hz), and
// for slow rates such as the one-second freeze, the clock paces steps and presents still wait;
// a display slower than the steps (50 Hz) would hold them back, so there presents stop waiting.
//
// Swap chains queue pictures (one to three, in drivers and compositors): a present returns at
// once while the queue has room and at a blank otherwise. Only presents that waited tell when a
// blank came; those that returned at once are left out of every measurement. A present woken a
// few milliseconds after its blank (a busy machine) is not a missed blank: a step missed its
// blank only when its picture was also asked for late.

#include <cstdint>
#include <vector>

#include "engine/platform.hpp"

namespace engine {

class RefreshLock {
 public:
  // Back-to-back presents of one picture that measure the refresh...
  static constexpr int kProbePresents = 8;
  // ...after those that only filled the swap chain's queue: drivers and compositors queue up to
  // this many pictures, and a present returns at once (within kQueuedNs) while there is room.
  static constexpr int kMaxQueued = 3;
  static constexpr std::int64_t kQueuedNs = 1'000'000;
  // A step lasting more refreshes than this (one frame a second) is paced by the clock.
  static constexpr int kMaxRefreshesPerStep = 4;
  // How far the display's rate may be from k steps a second: to start following it, and to keep
  // following it once it does (a little more, so an estimate at the edge does not flap).
  static constexpr double kLockTolerance = 0.01;
  static constexpr double kKeepTolerance = 0.012;
  // A second step shown late within this many steps of the first hands pacing to the clock...
  static constexpr int kMissWindow = 60;
  // ...until this many steps in a row were ready well inside a refresh.
  static constexpr int kRelockSteps = 120;

  // A run of back-to-back presents of one picture, each asked for as soon as the previous one
  // returned. When they waited for the blank, their spacing is the refresh period and steps may
  // follow the display; when they returned at once, steps stay on the clock. The first few that
  // returned at once, filling the swap chain's queue, are left out.
  void measure(const std::vector<Present>& probe);
  // Presents at the start of a probe that returned at once: they filled the queue.
  static int queued(const std::vector<Present>& probe);
  // True until a probe has shown presents that wait for the blank.
  bool wants_probe() const { return !waits_ && !held_back_; }

  // Every present, oldest first, probes included: refines the period over a long baseline and
  // notes when a step's picture came a refresh late.
  void presented(const Present& p);
  // A step began at `t_ns`, paced by the display (`by_display`) or by the clock. Judges the step
  // that ended here.
  void step_began(std::int64_t t_ns, bool by_display);
  // Presents made since the current step began.
  int presents_this_step() const { return step_presents_; }

  // Refreshes each step at `rate` steps a second is shown for when the display paces it; 0 when
  // the clock paces it. Call once per step.
  int pace(int rate);
  // The display is too slow for the steps: presents must stop waiting for its blank, or the game
  // would run at the display's rate. Then and from then on the clock alone paces.
  bool holds_back() const { return held_back_; }

  // Presents returned too early to have waited for the blank: clock pacing until a new probe
  // shows them waiting again.
  void lost_blank();
  // Nothing could be shown (a minimised window): clock pacing until steps are ready in time
  // again.
  void unlock();

  bool waits_for_blank() const { return waits_; }
  // The current step began just after a blank, paced by the display.
  bool step_by_display() const { return by_display_; }
  bool locked() const { return locked_; }
  // The refresh period measured, in nanoseconds; 0 before a probe succeeded.
  double period_ns() const { return period_ns_; }

 private:
  void add_interval(double d_ns, double refreshes);

  bool waits_ = false;
  bool locked_ = false;
  bool held_back_ = false;
  double period_ns_ = 0.0;
  // Long-baseline estimate: refresh intervals seen and how many refreshes they spanned, both
  // slowly forgotten so a changed display is followed.
  double sum_ns_ = 0.0;
  double sum_refreshes_ = 0.0;
  int paced_rate_ = 0;  // the rate the display paced at the previous step, 0 for the clock

  bool have_last_ = false;
  std::int64_t last_return_ = 0;
  bool have_waited_ = false;
  std::int64_t last_waited_ = 0;  // the return of the last present that waited

  // The current step.
  bool stepping_ = false;
  std::int64_t step_start_ = 0;
  bool by_display_ = false;
  bool have_ref_ = false;
  std::int64_t ref_ = 0;  // the return of the last present before the step began
  int step_presents_ = 0;
  std::int64_t ready_ns_ = 0;  // from the step's start to its first present
  bool late_ = false;

  int clean_ = kRelockSteps;  // the first probe that succeeds locks at once
  int since_miss_ = kMissWindow;
};

}  // namespace engine
