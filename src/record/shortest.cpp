/*
 * Writes a double's shortest decimal digits, plainly or with an exponent. put_shortest_portable
 * gets the digits from double-conversion and has put_digits lay them out; when that declines a
 * whole number, it asks for the exact digits and writes the number itself.
 */
#include "record/shortest.hpp"

#include <cstdlib>
#include <cstring>

#include <double-conversion/double-conversion.h>

namespace app {

namespace {

char* put(char* p, const char* s, int n) {
  std::memcpy(p, s, static_cast<std::size_t>(n));
  return p + n;
}

}  // namespace

char* put_digits(char* p, bool negative, const char* digits, int n, int point) {
  const int exponent = point - 1;
  // Both lengths leave out the sign, which would add the same to each. For 0.0001, n is 1 and
  // point is -3: plain takes 6 characters and scientific 5, giving "1e-04"; 0.001 takes 5 either
  // way and stays plain.
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (std::abs(exponent) >= 100 ? 3 : 2);
  const int plain = point <= 0 ? 2 - point + n : point < n ? n + 1 : point;
  // This comes before the sign is written, since the caller then starts again at the same p.
  if (plain <= scientific && point >= n)
    return nullptr;
  if (negative)
    *p++ = '-';
  if (plain <= scientific) {
    if (point <= 0) {
      p = put(p, "0.", 2);
      std::memset(p, '0', static_cast<std::size_t>(-point));
      // point is zero or negative here, so subtracting it steps past the zeros just written.
      return put(p - point, digits, n);
    }
    p = put(p, digits, point);
    *p++ = '.';
    return put(p, digits + point, n - point);
  }
  *p++ = digits[0];
  if (n > 1) {
    *p++ = '.';
    p = put(p, digits + 1, n - 1);
  }
  p = put(p, exponent < 0 ? "e-" : "e+", 2);
  const int e = std::abs(exponent);
  if (e >= 100)
    *p++ = static_cast<char>('0' + e / 100);
  *p++ = static_cast<char>('0' + e / 10 % 10);
  *p++ = static_cast<char>('0' + e % 10);
  return p;
}

char* put_shortest_portable(char* p, double v) {
  namespace dc = double_conversion;
  char digits[dc::DoubleToStringConverter::kBase10MaximalLength + 1];
  bool negative = false;
  int n = 0;
  int point = 0;
  dc::DoubleToStringConverter::DoubleToAscii(v, dc::DoubleToStringConverter::SHORTEST, 0, digits,
                                             sizeof digits, &negative, &n, &point);
  if (char* end = put_digits(p, negative, digits, n, point))
    return end;
  // A whole number written plainly: its exact digits, and zeros. Plain wins only below 10^23, so
  // there are at most 23 of them.
  char exact[24];
  // Asking for point digits covers each digit before the decimal point; those the library leaves
  // off the end are zeros, filled in below.
  dc::DoubleToStringConverter::DoubleToAscii(v, dc::DoubleToStringConverter::PRECISION, point,
                                             exact, sizeof exact, &negative, &n, &point);
  if (negative)
    *p++ = '-';
  p = put(p, exact, n);
  std::memset(p, '0', static_cast<std::size_t>(point - n));
  return p + (point - n);
}

}  // namespace app
