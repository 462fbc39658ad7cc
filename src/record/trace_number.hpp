#pragma once
// The trace's numbers: written at a place with room behind them, the last ones written kept with
// their text. Within the app's trace writer only (trace.cpp, trace_number.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace app::trace_number {

// The longest number: a sign, "0.", 3xx zeros are never chosen over the exponent form, so at most
// 17 digits, a point, and "e-308": 25 characters; a plainly written whole number up to 10^23 has
// at most 23 digits and a sign. A number's text is kept in 32 bytes, and writing one may write
// garbage past its end up to 48 bytes from its start (put_shortest's fixed-size copies).
inline constexpr std::size_t kText = 32;
inline constexpr std::size_t kRoom = 48;

// The last numbers written, by their bits, with their text: of the numbers a line writes, the
// ones that differ from the line before (about 15 of 100 in the shipped room) are often another
// instance's number of the same frame (the lines share their growth), and writing a number is
// most of what a line costs. The text is copied whole, all 32 bytes, and the end set by its size.
struct Kept {
  char text[kText];
  std::uint64_t bits;
  std::uint32_t size;  // 0: empty
};
inline thread_local std::array<Kept, 1024> kept{};

// A number not among the kept ones: written, and kept in `k`.
char* put_new(char* p, double v, Kept& k, std::uint64_t bits);

// Writes v at p, which has room for kRoom bytes.
inline char* put(char* p, double v) {
  // The double's bits, by memcpy: emscripten's C++ library (libc++ 13) has no std::bit_cast.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Kept& k = kept[(bits * 0x9E3779B97F4A7C15u) >> 54];
  if (k.bits == bits && k.size != 0) {
    std::memcpy(p, k.text, kText);
    return p + k.size;
  }
  return put_new(p, v, k, bits);
}

}  // namespace app::trace_number
