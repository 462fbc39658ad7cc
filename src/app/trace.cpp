#include "app/trace.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <double-conversion/double-conversion.h>

#include "app/files.hpp"
#include "app/shortest.hpp"

namespace app {

namespace {

// The longest number: a sign, "0.", 3xx zeros are never chosen over the exponent form, so at most
// 17 digits, a point, and "e-308": 25 characters; a plainly written whole number up to 10^23 has
// at most 23 digits and a sign.
constexpr std::size_t kNumberRoom = 32;

char* put(char* p, const char* s, std::size_t n) {
  std::memcpy(p, s, n);
  return p + n;
}

// NaN and the infinities as null (JSON has neither), whole numbers as integers ("100000", not
// "1e+05"); nullptr for any other number.
char* put_null_or_whole(char* p, double v) {
  if (!std::isfinite(v))
    return put(p, "null", 4);
  if (v == std::trunc(v) && std::fabs(v) < 1e15)
    return std::to_chars(p, p + kNumberRoom, static_cast<long long>(v)).ptr;
  return nullptr;
}

// The last numbers written, by their bits, with their text: most of a frame's numbers (ids,
// depths, colours, a line's growth step, a scale that has settled) are the same as in the frame
// before, and writing a number is most of a line's cost. The text is copied whole, all 32 bytes
// (the room a number is given), and the end set by its size. A frame of the shipped room writes
// about 100 numbers, 43 of them different: in 1,024 places two of them seldom share one.
struct Written {
  char text[kNumberRoom];
  std::uint64_t bits;
  std::uint32_t size;  // 0: empty
};
thread_local std::array<Written, 1024> written{};

char* put_new_number(char* p, double v, Written& w, std::uint64_t bits);

// Writes v at p, which has room for kNumberRoom characters.
inline char* put_number(char* p, double v) {
  // The double's bits, by memcpy: emscripten's C++ library (libc++ 13) has no std::bit_cast.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Written& w = written[(bits * 0x9E3779B97F4A7C15u) >> 54];
  if (w.bits == bits && w.size != 0) {
    std::memcpy(p, w.text, kNumberRoom);
    return p + w.size;
  }
  return put_new_number(p, v, w, bits);
}

// A number not among the last ones written (kept out of line, so that the common case above is
// a few instructions wherever it is inlined).
[[gnu::noinline]] char* put_new_number(char* p, double v, Written& w, std::uint64_t bits) {
  char* end = put_null_or_whole(p, v);
  if (end == nullptr)
    end = put_shortest(p, v);
  w.bits = bits;
  w.size = static_cast<std::uint32_t>(end - p);
  std::memcpy(w.text, p, kNumberRoom);
  return end;
}

// The most a JSON string of s takes: its quotes, and six characters for each of its own.
std::size_t string_room(const std::string& s) {
  return s.size() * 6 + 2;
}

// A JSON string at p: quotes and backslashes escaped, control characters as \u00XX.
char* put_string(char* p, const std::string& s) {
  *p++ = '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char hex[] = "0123456789abcdef";
      p = put(p, "\\u00", 4);
      *p++ = hex[(c >> 4) & 0xF];
      *p++ = hex[c & 0xF];
    } else {
      *p++ = c;
    }
  }
  *p++ = '"';
  return p;
}

std::string json_string(const std::string& s) {
  std::string out(string_room(s), '\0');
  out.resize(static_cast<std::size_t>(put_string(out.data(), s) - out.data()));
  return out;
}

// A literal, then a number: ,"x":1.5
template <std::size_t N>
char* put_field(char* p, const char (&literal)[N], double v) {
  return put_number(put(p, literal, N - 1), v);
}

// What a piece may be copied past its end by, and its text read past its end: a piece is copied
// sixteen bytes at a time.
constexpr std::size_t kPieceSlack = 16;

// Copies the piece [from, to), never empty, sixteen bytes at a time.
inline char* put_piece(char* p, const char* from, const char* to) {
  char* q = p;
  for (const char* s = from; s < to; s += kPieceSlack, q += kPieceSlack)
    std::memcpy(q, s, kPieceSlack);
  return p + (to - from);
}

// One instance's object: {"id":100001,"object":"obj_player","x":319,...,"vars":{"spee":2}}
char* put_instance(char* p, const TraceFormat::Object& format, const engine::ObjectEvents& ev,
                   const engine::Instance& i) {
  const char* text = format.text.data();
  const std::uint32_t* end = format.ends.data();
  p = put_field(p, "{\"id\":", static_cast<double>(i.id));
  p = put_number(put_piece(p, text, text + end[0]), i.x);
  p = put_field(p, ",\"y\":", i.y);
  p = put_field(p, ",\"hspeed\":", i.hspeed);
  p = put_field(p, ",\"vspeed\":", i.vspeed);
  p = put_field(p, ",\"image_xscale\":", i.image_xscale);
  p = put_field(p, ",\"image_yscale\":", i.image_yscale);
  p = put_field(p, ",\"image_blend\":", i.image_blend);
  p = put_field(p, ",\"alarm0\":", i.alarm[0]);
  p = put_field(p, ",\"depth\":", i.depth);
  for (const engine::VarField& f : ev.vars) {
    p = put_number(put_piece(p, text + end[0], text + end[1]), f.get(i));
    ++end;
  }
  return put_piece(p, text + end[0], text + end[1]);
}

// The most the line's head takes: its literals, three numbers and the sounds' names.
std::size_t head_room(const engine::Engine& e) {
  std::size_t n = 128 + 3 * kNumberRoom;
  for (int sound : e.sounds_started())
    n += string_room(e.data().sounds[static_cast<std::size_t>(sound)].name) + 1;
  return n;
}

char* put_head(char* p, const engine::Engine& e) {
  p = put_field(p, "{\"frame\":", static_cast<double>(e.frame()));
  p = put_field(p, ",\"speed\":", e.speed());
  if (e.fullscreen())
    p = put(p, ",\"fullscreen\":true", 18);
  else
    p = put(p, ",\"fullscreen\":false", 19);
  p = put_field(p, ",\"stam\":", e.globals().stam);
  p = put(p, ",\"sounds\":[", 11);
  bool first = true;
  for (int sound : e.sounds_started()) {
    if (!first)
      *p++ = ',';
    first = false;
    p = put_string(p, e.data().sounds[static_cast<std::size_t>(sound)].name);
  }
  p = put(p, "],\"change\":", 11);
  switch (e.change()) {
    case engine::Change::none:
      p = put(p, "null", 4);
      break;
    case engine::Change::restart:
      p = put(p, "\"restart\"", 9);
      break;
    case engine::Change::end:
      p = put(p, "\"end\"", 5);
      break;
  }
  return put(p, ",\"instances\":[", 14);
}

}  // namespace

TraceFormat::TraceFormat(const engine::ObjectTable& table) : table_(&table) {
  objects_.reserve(table.size());
  for (const engine::ObjectEvents& ev : table) {
    Object& o = objects_.emplace_back();
    const auto piece = [&o](const std::string& s) {
      o.text += s;
      o.ends.push_back(static_cast<std::uint32_t>(o.text.size()));
    };
    piece(",\"object\":" + json_string(ev.name) + ",\"x\":");
    if (ev.vars.empty()) {
      piece(",\"vars\":{}}");
    } else {
      for (std::size_t k = 0; k < ev.vars.size(); ++k)
        piece((k == 0 ? ",\"vars\":{" : ",") + json_string(ev.vars[k].name) + ":");
      piece("}}");
    }
    // The literals of put_instance (under 120 characters) and the comma before, the pieces, the
    // numbers, and what the last piece is copied past its end by.
    o.room = 128 + o.text.size() + (10 + ev.vars.size()) * kNumberRoom + kPieceSlack;
    o.text.append(kPieceSlack, '\0');
  }
}

std::size_t TraceFormat::line_room(const engine::Engine& e) const {
  std::size_t n = head_room(e) + 4;
  for (std::size_t o = 0; o < objects_.size(); ++o)
    n += e.instances_of(static_cast<int>(o)).size() * objects_[o].room;
  return n;
}

char* TraceFormat::put_line(char* p, const engine::Engine& e) const {
  p = put_head(p, e);
  bool first = true;
  // The live instances in the order the engine serves them: by object, then by creation.
  for (std::size_t o = 0; o < objects_.size(); ++o) {
    const engine::ObjectEvents& ev = e.table()[o];
    for (const engine::Instance* i : e.instances_of(static_cast<int>(o))) {
      if (i->destroyed)
        continue;
      if (!first)
        *p++ = ',';
      first = false;
      p = put_instance(p, objects_[o], ev, *i);
    }
  }
  return put(p, "]}\n", 3);
}

void append_number(std::string& out, double v) {
  const std::size_t at = out.size();
  out.resize(at + kNumberRoom);
  out.resize(static_cast<std::size_t>(put_number(out.data() + at, v) - out.data()));
}

void append_number_portable(std::string& out, double v) {
  const std::size_t at = out.size();
  out.resize(at + kNumberRoom);
  char* p = out.data() + at;
  char* end = put_null_or_whole(p, v);
  end = end != nullptr ? end : put_shortest_portable(p, v);
  out.resize(static_cast<std::size_t>(end - out.data()));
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
  if (!format_ || !format_->of(engine.table()))
    format_.emplace(engine.table());
  // The buffer keeps its size, so that making room does not fill it; used_ is what it holds.
  const std::size_t room = format_->line_room(engine);
  if (used_ + room > buffer_.size())
    buffer_.resize(used_ + room + kFlushAt);
  used_ =
      static_cast<std::size_t>(format_->put_line(buffer_.data() + used_, engine) - buffer_.data());
  // The first line is written at once: a sign, to whoever watches the file, that the game runs.
  if (used_ > kFlushAt || !begun_) {
    begun_ = true;
    flush();
  }
}

bool TraceWriter::flush() {
  if (!failed_)
    failed_ = !out_.write(std::string_view(buffer_.data(), used_), error_);
  used_ = 0;
  return !failed_;
}

}  // namespace app
