#pragma once
// The trace file: the frames' lines (record/trace.hpp) written out in blocks.

#include <cstddef>
#include <optional>
#include <string>

#include "app/files.hpp"
#include "engine/engine.hpp"
#include "record/trace.hpp"

namespace app {

// Writes trace lines in blocks. After the first write that fails (a full disk, a closed pipe)
// it writes nothing more and failed() says so, so the game can stop at once.
class TraceWriter {
 public:
  explicit TraceWriter(OutputFile& out) : out_(out) {}
  void write(const engine::Engine& engine);
  bool flush();
  bool failed() const { return failed_; }
  // The failed write's message, naming the file.
  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kFlushAt = 1u << 16;
  OutputFile& out_;
  std::optional<TraceFormat> format_;
  TraceLines lines_;
  // Lines are written into one buffer until it is flushed, then into the other, so that the last
  // line is always whole in one of them.
  std::string buffers_[2];
  int current_ = 0;
  std::size_t used_ = 0;
  // The last line written: its buffer and where it stands there (no line: last_size_ 0).
  int last_buffer_ = 0;
  std::size_t last_at_ = 0, last_size_ = 0;
  bool begun_ = false;  // the first frame's line is written
  bool failed_ = false;
  std::string error_;
};

}  // namespace app
