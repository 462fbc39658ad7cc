#pragma once
// The trace: one JSON object a line for each frame, written when the frame ends.

#include <cstdio>
#include <string>

#include "engine/engine.hpp"

namespace app {

// Appends the shortest decimal that reads back as the same double (null for NaN or infinity,
// which JSON cannot hold).
void append_number(std::string& out, double v);

// Appends the frame's line, newline included.
void append_trace_line(std::string& out, const engine::Engine& engine);

class TraceWriter {
 public:
  explicit TraceWriter(std::FILE* out) : out_(out) {}
  void write(const engine::Engine& engine);
  bool flush();

 private:
  std::FILE* out_;
  std::string buffer_;
};

}  // namespace app
