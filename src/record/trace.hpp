#pragma once
// The trace: one JSON object a line for each frame, written when the frame ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace app {

// Appends the shortest decimal that reads back as the same double (null for NaN or infinity,
// which JSON cannot hold).
void append_number(std::string& out, double v);

// The same with double-conversion's digits, as append_number writes where the C++ library has no
// floating-point to_chars (the web's): for the tests that hold the two to the same bytes.
void append_number_portable(std::string& out, double v);

// Reads a decimal number as the trace writes it (and as C++'s from_chars reads one: no sign but
// '-', no spaces, nothing after it), with double-conversion on every platform. False for anything
// else.
bool read_number(std::string_view text, double& out);

// The constant parts of the instances' lines, made once from an object table: each object's name
// and its variables' names written as JSON strings (escaped where they need it) with what comes
// between them, so that a line writes the numbers and copies the rest.
class TraceFormat {
 public:
  explicit TraceFormat(const engine::ObjectTable& table);
  // Whether it was made from this table.
  bool of(const engine::ObjectTable& table) const { return table_ == &table; }

  // The most the frame's line takes, and the line written at p, which has that much room: the
  // end of what was written.
  std::size_t line_room(const engine::Engine& engine) const;
  char* put_line(char* p, const engine::Engine& engine) const;

  // An object's pieces: ,"object":NAME,"x": first, then each variable's ,"vars":{NAME: or ,NAME:
  // and the closing }} (or ,"vars":{}} alone), the numbers go between.
  struct Object {
    std::string text;                 // the pieces one after another, and 16 bytes more
    std::vector<std::uint32_t> ends;  // where each piece ends in text
    std::size_t room = 0;             // the most one of its instances takes
  };
  const Object& object(std::size_t index) const { return objects_[index]; }

 private:
  const engine::ObjectTable* table_;
  std::vector<Object> objects_;
};

// Frames' lines one after another, each from the last where it can be: where the frame has the
// head's literals of the last (the same window mode, sounds and room change) and instances of the
// same objects in the same order, the line is the last one's text with the numbers that differ
// written in their places. Most of a frame's numbers are as they were in the frame before.
class TraceLines {
 public:
  // The frame's line at p, which has format.line_room(engine) bytes: the end of what was written.
  // `last` is the last line this wrote (last_size bytes, as it was written, nowhere in the new
  // line's room), or null to write the line whole.
  char* put_line(char* p, const engine::Engine& engine, const TraceFormat& format, const char* last,
                 std::size_t last_size);

  // A number of the last line: its key (its field's bits), and where its text stands in the line.
  struct Number {
    std::uint64_t key;
    std::uint32_t at, size;
  };

 private:
  std::vector<Number> numbers_;  // the last line's, in order
  std::vector<int> objects_;     // the object of each instance of the last line
  std::vector<int> sounds_;
  bool fullscreen_ = false;
  engine::Change change_ = engine::Change::none;
};

// Appends the frame's line, newline included; without a format, one is made for the line.
void append_trace_line(std::string& out, const engine::Engine& engine, const TraceFormat& format);
void append_trace_line(std::string& out, const engine::Engine& engine);

// FNV-1a, 64 bits (offset basis 14695981039346656037, prime 1099511628211), over bytes.
std::uint64_t fnv1a64(std::string_view bytes);

// The frame's state as the trace shows it, in one number: fnv1a64 of the frame's trace line
// without its newline. A recording's check lines hold it; `scratch` is a buffer the caller keeps.
std::uint64_t frame_hash(const engine::Engine& engine, std::string& scratch,
                         const TraceFormat& format);
std::uint64_t frame_hash(const engine::Engine& engine, std::string& scratch);

}  // namespace app
