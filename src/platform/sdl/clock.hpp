#pragma once
// The window's clock: real time, and waits that sleep and spin while taking the window's events.

#include <cstdint>

#include "engine/platform.hpp"
#include "platform/sdl/events.hpp"
#include "platform/sdl/wait.hpp"

namespace platform::sdl {

// Monotonic real time in nanoseconds: what the Clock reads, and what presents are timed by.
std::int64_t steady_now_ns();

// Real time in nanoseconds; waits by sleeping and spinning, taking the window's events meanwhile.
class Clock final : public engine::Clock, private WaitOps {
 public:
  explicit Clock(Events* events);
  ~Clock() override;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  // Overrides both engine::Clock's and WaitOps' now_ns.
  std::int64_t now_ns() override;
  void sleep_until(std::int64_t deadline_ns) override;

 private:
  void sleep_until_ns(std::int64_t deadline_ns) override;
  void pump() override;

  Events* events_;
  SleepMargin margin_;
#if defined(_WIN32)
  void* timer_ = nullptr;  // a waitable timer's HANDLE, or null
#endif
};

}  // namespace platform::sdl
