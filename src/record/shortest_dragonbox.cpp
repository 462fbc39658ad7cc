// The shortest digits from {fmt}'s Dragonbox, made eight at a time and laid out as to_chars lays
// them out, by copies of a fixed size from a buffer with room behind the digits (no copy of a
// size known only at run time, which would be a call).
#include <charconv>
#include <cstdint>
#include <cstring>

// The full table of powers of ten (about 10 KB) in place of the compressed one, whose entries are
// rebuilt at each number: some 40 instructions a number fewer.
#define FMT_USE_FULL_CACHE_DRAGONBOX 1
#include <fmt/format.h>

#include "record/shortest.hpp"

namespace app {

char* put_shortest(char* p, double v) {
  // The digits of the significand (at most 17, no trailing zeros) and where the point goes.
  const auto decimal = fmt::detail::dragonbox::to_decimal(v);
  const std::uint64_t s = decimal.significand;
  const int n = digit_count(s);
  const int point = n + decimal.exponent;
  const int exponent = point - 1;
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (exponent >= 100 || exponent <= -100 ? 3 : 2);
  const int plain = point <= 0 ? 2 - point + n : point < n ? n + 1 : point;
  if (plain <= scientific && point >= n)
    return std::to_chars(p, p + 32, v).ptr;  // a whole number written plainly, seldom

  // The 17 digits of s, leading zeros included, in the first 17 bytes; the rest is read past the
  // digits by the fixed-size copies below.
  char buffer[17 + 32];
  buffer[0] = static_cast<char>('0' + s / 10000000000000000u);
  const std::uint64_t rest = s % 10000000000000000u;
  put_eight_digits(buffer + 1, static_cast<std::uint32_t>(rest / 100000000));
  put_eight_digits(buffer + 9, static_cast<std::uint32_t>(rest % 100000000));
  const char* digits = buffer + 17 - n;

  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if ((bits >> 63) != 0)
    *p++ = '-';
  if (plain <= scientific) {
    if (point <= 0) {
      // 0.000ddd: at most three zeros after the point (a fourth makes the exponent form shorter).
      std::memcpy(p, "0.000000", 8);
      std::memcpy(p + 2 - point, digits, 16);
      std::memcpy(p + 18 - point, digits + 16, 1);
      return p + plain;
    }
    // ddd.ddd: the point inside the digits, so at most 16 before it and 16 after.
    std::memcpy(p, digits, 16);
    p[point] = '.';
    std::memcpy(p + point + 1, digits + point, 16);
    return p + plain;
  }
  // d.ddde+XX
  p[0] = digits[0];
  if (n > 1) {
    p[1] = '.';
    std::memcpy(p + 2, digits + 1, 16);
    p += n + 1;
  } else {
    p += 1;
  }
  std::memcpy(p, exponent < 0 ? "e-" : "e+", 2);
  const int e = exponent < 0 ? -exponent : exponent;
  if (e >= 100) {
    p[2] = static_cast<char>('0' + e / 100);
    std::memcpy(p + 3, kDigitPairs + 2 * (e % 100), 2);
    return p + 5;
  }
  std::memcpy(p + 2, kDigitPairs + 2 * e, 2);
  return p + 4;
}

}  // namespace app
