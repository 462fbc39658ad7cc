// Trace lines written to the trace file in blocks.
#include <string>
#include <string_view>

#include "app/files.hpp"
#include "app/trace_writer.hpp"

namespace app {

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

}  // namespace app
