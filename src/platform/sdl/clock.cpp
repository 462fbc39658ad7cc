#include "platform/sdl/clock.hpp"

// What every system's clock shares; the system's own half (clock_linux.cpp, clock_windows.cpp,
// clock_web.cpp) reads the time and sleeps, in the same file as now_ns so the read stays inline.

namespace platform::sdl {

void Clock::sleep_until(std::int64_t deadline_ns) {
  wait_until(deadline_ns, margin_, *this);
}

void Clock::pump() {
  if (events_ != nullptr)
    events_->pump();
}

}  // namespace platform::sdl
