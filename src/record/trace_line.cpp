// Whole trace lines: appended to a string and hashed; and a line's numbers read back.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <double-conversion/double-conversion.h>

#include "record/trace.hpp"

namespace app {

// Turns a frame into its trace line, appended to a string, or into a hash of that line, and parses
// a number's text back. Hashing goes through the same append as writing, so both see the same
// bytes. Overloads without a format build one for that single call.
void append_trace_line(std::string& out, const engine::Engine& engine, const TraceFormat& format) {
  const std::size_t at = out.size();
  // Grown to the upper bound first, as put_line writes through a raw pointer; then cut to the end
  // it returns.
  out.resize(at + format.line_room(engine));
  out.resize(static_cast<std::size_t>(format.put_line(out.data() + at, engine) - out.data()));
}

void append_trace_line(std::string& out, const engine::Engine& engine) {
  append_trace_line(out, engine, TraceFormat(engine.table()));
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037u;
  for (char c : bytes) {
    // Without the cast, a signed char 0xE9 would sign-extend and flip the upper 56 bits too.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211u;
  }
  return h;
}

std::uint64_t frame_hash(const engine::Engine& engine, std::string& scratch,
                         const TraceFormat& format) {
  scratch.clear();
  append_trace_line(scratch, engine, format);
  return fnv1a64(std::string_view(scratch).substr(0, scratch.size() - 1));
}

std::uint64_t frame_hash(const engine::Engine& engine, std::string& scratch) {
  return frame_hash(engine, scratch, TraceFormat(engine.table()));
}

bool read_number(std::string_view text, double& out) {
  // Empty text would otherwise pass as 0.0 with zero characters read, and the converter accepts a
  // leading plus.
  if (text.empty() || text[0] == '+')
    return false;
  namespace dc = double_conversion;
  const dc::StringToDoubleConverter reader(dc::StringToDoubleConverter::NO_FLAGS, 0.0,
                                           std::numeric_limits<double>::quiet_NaN(), nullptr,
                                           nullptr);
  int read = 0;
  const double v = reader.StringToDouble(text.data(), static_cast<int>(text.size()), &read);
  // Trailing junk, as in "1.5x", gives NaN; out then keeps its old value.
  if (read != static_cast<int>(text.size()) || std::isnan(v))
    return false;
  out = v;
  return true;
}

}  // namespace app
