#pragma once
// The shortest decimal that reads back as the same double, laid out as C++'s floating-point
// to_chars lays it out: plainly or with an exponent, whichever is shorter (plainly when both are as
// long): "0.001", "1e-04", "1.5e+20". The shortest digits that round-trip are unique, so every
// writer here gives the same bytes; each needs a finite v and room for 48 bytes at p, past the
// number's end some of which it may write over.

#include <cstdint>
#include <cstring>

namespace app {

// Two decimal digits for each number below 100.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The eight digits of v (below 10^8) at p, leading zeros included.
inline void put_eight_digits(char* p, std::uint32_t v) {
  const std::uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(p, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(p + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(p + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(p + 6, kDigitPairs + 2 * (low % 100), 2);
}

// How many decimal digits v has (1 for 0).
inline int digit_count(std::uint64_t v) {
  // 0 first: every number below 8 has one digit, 0 too.
  static constexpr std::uint64_t powers[] = {0u,
                                             10u,
                                             100u,
                                             1000u,
                                             10000u,
                                             100000u,
                                             1000000u,
                                             10000000u,
                                             100000000u,
                                             1000000000u,
                                             10000000000u,
                                             100000000000u,
                                             1000000000000u,
                                             10000000000000u,
                                             100000000000000u,
                                             1000000000000000u,
                                             10000000000000000u,
                                             100000000000000000u,
                                             1000000000000000000u,
                                             10000000000000000000u};
  // The bits' width times log10(2): the count, or one less.
  const int guess = (64 - __builtin_clzll(v | 1)) * 1233 >> 12;
  return guess + (v >= powers[guess] ? 1 : 0);
}

// The digits of v (below 10^16) at p, as to_chars writes them; 16 bytes at p may be written.
inline char* put_integer_digits(char* p, std::uint64_t v) {
  char buffer[32];  // the digits end at 16, and 16 bytes are copied from where they begin
  if (v < 100000000) {
    put_eight_digits(buffer + 8, static_cast<std::uint32_t>(v));
  } else {
    put_eight_digits(buffer, static_cast<std::uint32_t>(v / 100000000));
    put_eight_digits(buffer + 8, static_cast<std::uint32_t>(v % 100000000));
  }
  const int n = digit_count(v);
  std::memcpy(p, buffer + 16 - n, 16);
  return p + n;
}

// The fastest writer the platform has (shortest_dragonbox.cpp with {fmt}, else
// shortest_library.cpp).
char* put_shortest(char* p, double v);

// With double-conversion's digits, on every platform.
char* put_shortest_portable(char* p, double v);

// The layout of the value 0.DIGITS times 10 to the power `point`, n digits, after a minus sign
// when negative; nullptr, with nothing written, for a whole number that is written plainly: that
// shows its exact digits, as printf's %f would, which past 2^53 are not the shortest ones.
char* put_digits(char* p, bool negative, const char* digits, int n, int point);

}  // namespace app
