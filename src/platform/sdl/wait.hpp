#pragma once
// Waiting for a frame's start: sleep to a little before the deadline, then spin the rest. The
// margin is learnt from how far the system's sleeps overshoot, so the spin stays short. Pure
// logic on a clock of the caller's; no SDL here, so it can be shown on a fake clock.

#include <cstdint>

namespace platform::sdl {

class SleepMargin {
 public:
  static constexpr std::int64_t kMinNs = 50'000;   // never plan to wake later than this
  static constexpr std::int64_t kMaxNs = 600'000;  // a fixed spin budget, whatever the period
  static constexpr std::int64_t kStartNs = 500'000;

  // How long before a deadline to stop sleeping and start spinning.
  std::int64_t margin_ns() const;
  // One sleep asked for `asked_ns` and took `took_ns`.
  void observe(std::int64_t asked_ns, std::int64_t took_ns);

 private:
  // Overshoot estimate: rises at once to a worse sleep, falls slowly after good ones, so one lucky
  // sleep does not make the next one late.
  std::int64_t estimate_ns_ = kStartNs;
};

// What the wait needs from the machine.
class WaitOps {
 public:
  virtual ~WaitOps() = default;
  virtual std::int64_t now_ns() = 0;
  virtual void sleep_ns(std::int64_t ns) = 0;
  // Takes the window's events, so a long wait keeps the window responsive.
  virtual void pump() = 0;
};

// Longest single sleep: events are taken at least this often during a long wait (four times a
// second in the freeze after a touch). Every wake-up costs the process some 40 to 50 us of CPU on
// a virtual machine, so a frame at 60 a second is one sleep, not several.
inline constexpr std::int64_t kSleepSliceNs = 250'000'000;

// Returns once the clock has reached the deadline. Sleeps in slices of at most kSleepSliceNs,
// pumping events after each, until the margin is left; then spins.
void wait_until(std::int64_t deadline_ns, SleepMargin& margin, WaitOps& ops);

}  // namespace platform::sdl
