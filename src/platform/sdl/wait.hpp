#pragma once
// Waiting for a frame's start: sleep to a little before the deadline, then spin the rest. The
// margin is learnt from how far the system's sleeps overshoot, so the spin stays short. Pure
// logic on a clock of the caller's; no SDL here, so it can be shown on a fake clock.

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::sdl {

class SleepMargin {
 public:
  static constexpr std::int64_t kMinNs = 50'000;   // never plan to wake later than this
  static constexpr std::int64_t kMaxNs = 600'000;  // a fixed spin budget, whatever the period
  static constexpr std::int64_t kStartNs = 500'000;
  // The oversleeps the margin follows: the last this many.
  static constexpr std::size_t kWindow = 64;

  // How long before a deadline to stop sleeping and start spinning.
  std::int64_t margin_ns() const { return margin_ns_; }
  // One sleep was to end at `asked_ns` and ended at `woke_ns` (times of one clock).
  void observe(std::int64_t asked_ns, std::int64_t woke_ns);

 private:
  // The margin covers the 95th percentile of the recent oversleeps, and a quarter more: the rare
  // worse ones (steal time on a virtual machine, a millisecond and more) would take a spin that
  // long in every frame to hide, so they are left to show as a late frame now and then.
  std::array<std::int64_t, kWindow> recent_ = filled(kStartNs * 4 / 5);
  std::size_t next_ = 0;
  std::int64_t margin_ns_ = kStartNs;

  static constexpr std::array<std::int64_t, kWindow> filled(std::int64_t v) {
    std::array<std::int64_t, kWindow> a{};
    a.fill(v);
    return a;
  }
};

// What the wait needs from the machine.
class WaitOps {
 public:
  virtual ~WaitOps() = default;
  virtual std::int64_t now_ns() = 0;
  // Sleeps until the clock reads `deadline_ns`, or a little later: an absolute deadline where the
  // system has one, so the time between reading the clock and falling asleep is not added.
  virtual void sleep_until_ns(std::int64_t deadline_ns) = 0;
  // Takes the window's events, so a long wait keeps the window responsive.
  virtual void pump() = 0;
};

// Longest single sleep: events are taken at least this often during a long wait (four times a
// second in the freeze after a touch). Every wake-up costs the process some 40 to 50 us of CPU on
// a virtual machine, so a frame at 60 a second is one sleep, not several.
constexpr std::int64_t kSleepSliceNs = 250'000'000;

// Returns once the clock has reached the deadline. Sleeps in slices of at most kSleepSliceNs,
// pumping events after each, until the margin is left; then spins.
void wait_until(std::int64_t deadline_ns, SleepMargin& margin, WaitOps& ops);

}  // namespace platform::sdl
