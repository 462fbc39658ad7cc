// Whole trace lines: appended to a string, hashed, and written to the trace file in blocks; and
// a line's numbers read back.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <double-conversion/double-conversion.h>

#include "app/files.hpp"
#include "app/trace.hpp"

namespace app {

void append_trace_line(std::string& out, const engine::Engine& engine, const TraceFormat& format) {
  const std::size_t at = out.size();
  out.resize(at + format.line_room(engine));
  out.resize(static_cast<std::size_t>(format.put_line(out.data() + at, engine) - out.data()));
}

void append_trace_line(std::string& out, const engine::Engine& engine) {
  append_trace_line(out, engine, TraceFormat(engine.table()));
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037u;
  for (char c : bytes) {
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

void TraceWriter::write(const engine::Engine& engine) {
  if (failed_)
    return;
  if (!format_ || !format_->of(engine.table())) {
    format_.emplace(engine.table());
    last_size_ = 0;
  }
  // The buffer keeps its size, so that making room does not fill it; used_ is what it holds.
  std::string& buffer = buffers_[current_];
  const std::size_t room = format_->line_room(engine);
  if (used_ + room > buffer.size())
    buffer.resize(used_ + room + kFlushAt);
  char* at = buffer.data() + used_;
  const char* last = last_size_ == 0 ? nullptr : buffers_[last_buffer_].data() + last_at_;
  const char* end = lines_.put_line(at, engine, *format_, last, last_size_);
  last_buffer_ = current_;
  last_at_ = used_;
  last_size_ = static_cast<std::size_t>(end - at);
  used_ += last_size_;
  // The first line is written at once: a sign, to whoever watches the file, that the game runs.
  if (used_ > kFlushAt || !begun_) {
    begun_ = true;
    flush();
  }
}

bool TraceWriter::flush() {
  if (!failed_)
    failed_ = !out_.write(std::string_view(buffers_[current_].data(), used_), error_);
  // The last line stays where it is, and the next ones go into the other buffer.
  used_ = 0;
  current_ ^= 1;
  return !failed_;
}

bool read_number(std::string_view text, double& out) {
  if (text.empty() || text[0] == '+')
    return false;
  namespace dc = double_conversion;
  const dc::StringToDoubleConverter reader(dc::StringToDoubleConverter::NO_FLAGS, 0.0,
                                           std::numeric_limits<double>::quiet_NaN(), nullptr,
                                           nullptr);
  int read = 0;
  const double v = reader.StringToDouble(text.data(), static_cast<int>(text.size()), &read);
  if (read != static_cast<int>(text.size()) || std::isnan(v))
    return false;
  out = v;
  return true;
}

}  // namespace app
