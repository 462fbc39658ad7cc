// The trace's numbers as text: null, whole, or the shortest digits that read back.
#include "record/trace_number.hpp"

#include <cmath>
#include <string>

#include "record/shortest.hpp"
#include "record/trace.hpp"

namespace app {

namespace trace_number {

namespace {

// NaN and the infinities as null (JSON has neither), whole numbers as integers ("100000", not
// "1e+05"); nullptr for any other number.
char* put_null_or_whole(char* p, double v) {
  // A whole number below 10^15 is its integer's text (-0 too: "0"); the test is false for NaN.
  if (std::fabs(v) < 1e15) {
    const auto whole = static_cast<std::int64_t>(v);
    if (static_cast<double>(whole) != v)
      return nullptr;
    if (whole < 0)
      *p++ = '-';
    return put_integer_digits(p, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
  }
  if (!std::isfinite(v)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  return nullptr;
}

}  // namespace

// Out of line, so that the common case of put() is a few instructions wherever it is inlined.
[[gnu::noinline]] char* put_new(char* p, double v, Kept& k, std::uint64_t bits) {
  char* end = put_null_or_whole(p, v);
  if (end == nullptr)
    end = put_shortest(p, v);
  k.bits = bits;
  k.size = static_cast<std::uint32_t>(end - p);
  std::memcpy(k.text, p, kText);
  return end;
}

}  // namespace trace_number

using trace_number::kRoom;
using trace_number::put_null_or_whole;

void append_number(std::string& out, double v) {
  const std::size_t at = out.size();
  out.resize(at + kRoom);
  out.resize(static_cast<std::size_t>(trace_number::put(out.data() + at, v) - out.data()));
}

void append_number_portable(std::string& out, double v) {
  const std::size_t at = out.size();
  out.resize(at + kRoom);
  char* p = out.data() + at;
  char* end = put_null_or_whole(p, v);
  end = end != nullptr ? end : put_shortest_portable(p, v);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace app
