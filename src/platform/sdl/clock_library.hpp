#pragma once
// The C++ library's steady clock and relative sleep, for the clock's halves that use them
// (clock_windows.cpp where its timer cannot be made, clock_web.cpp always).

#include <chrono>
#include <cstdint>
#include <thread>

namespace platform::sdl {

inline std::int64_t library_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void library_sleep_ns(std::int64_t ns) {
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

}  // namespace platform::sdl
