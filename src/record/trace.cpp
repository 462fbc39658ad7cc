#include "record/trace.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "record/trace_number.hpp"

namespace app {

namespace {

char* put(char* p, const char* s, std::size_t n) {
  std::memcpy(p, s, n);
  return p + n;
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

// A number's bits as a key: the same key, the same text. The field's own bits, before it is made a
// double: a float's 32, an integer's own.
inline std::uint64_t key_of(const double& v) {
  // By memcpy: emscripten's C++ library (libc++ 13) has no std::bit_cast.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
inline std::uint64_t key_of(const float& v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
inline std::uint64_t key_of(std::int32_t v) {
  return static_cast<std::uint32_t>(v);
}
inline std::uint64_t key_of(std::int64_t v) {
  return static_cast<std::uint64_t>(v);
}
inline std::uint64_t key_of(std::uint64_t v) {
  return v;
}

// The value a key was made from.
template <class T>
inline T from_key(std::uint64_t key) {
  if constexpr (std::is_same_v<T, double>) {
    double v;
    std::memcpy(&v, &key, sizeof v);
    return v;
  } else if constexpr (std::is_same_v<T, float>) {
    const auto bits = static_cast<std::uint32_t>(key);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  } else {
    return static_cast<T>(key);
  }
}

// The most the line's head takes: its literals, three numbers and the sounds' names.
std::size_t head_room(const engine::Engine& e) {
  std::size_t n = 128 + 3 * trace_number::kRoom;
  for (int sound : e.sounds_started())
    n += string_room(e.data().sounds[static_cast<std::size_t>(sound)].name) + 1;
  return n;
}

// The parts of a line in order, the one place that says what a line holds: a writer W takes
// literals (`lit`), an object's pieces (`piece`), numbers with their keys (`num`) and the head's
// sounds (`sounds`).

// One instance's object: {"id":100001,"object":"obj_player","x":319,...,"vars":{"spee":2}}
template <class W>
inline void instance_parts(W& w, const TraceFormat::Object& format, const engine::ObjectEvents& ev,
                           const engine::Instance& i) {
  const char* text = format.text.data();
  const std::uint32_t* end = format.ends.data();
  w.lit("{\"id\":");
  w.num(i.rest().id);
  w.piece(text, text + end[0]);
  w.num(i.x);
  w.lit(",\"y\":");
  w.num(i.y);
  w.lit(",\"hspeed\":");
  w.num(i.hspeed);
  w.lit(",\"vspeed\":");
  w.num(i.vspeed);
  w.lit(",\"image_xscale\":");
  w.num(i.image_xscale);
  w.lit(",\"image_yscale\":");
  w.num(i.image_yscale);
  w.lit(",\"image_blend\":");
  w.num(i.rest().image_blend);
  w.lit(",\"alarm0\":");
  w.num(i.alarm(0));
  w.lit(",\"depth\":");
  w.num(i.rest().depth);
  for (const engine::VarField& f : ev.vars) {
    w.piece(text + end[0], text + end[1]);
    w.num(f.get(i));
    ++end;
  }
  w.piece(text + end[0], text + end[1]);
}

// The line's head, to the instances' opening bracket.
template <class W>
inline void head_parts(W& w, const engine::Engine& e) {
  w.lit("{\"frame\":");
  w.num(e.frame());
  w.lit(",\"speed\":");
  w.num(e.speed());
  if (e.fullscreen())
    w.lit(",\"fullscreen\":true");
  else
    w.lit(",\"fullscreen\":false");
  w.lit(",\"stam\":");
  w.num(e.globals().stam);
  w.lit(",\"sounds\":[");
  w.sounds(e);
  w.lit("],\"change\":");
  switch (e.change()) {
    case engine::Change::none:
      w.lit("null");
      break;
    case engine::Change::restart:
      w.lit("\"restart\"");
      break;
    case engine::Change::end:
      w.lit("\"end\"");
      break;
  }
  w.lit(",\"instances\":[");
}

// The whole line: the head, then the live instances in the order the engine serves them (by
// object, then by creation). False where the writer stops (a line that cannot follow the last).
template <class W>
inline bool line_parts(W& w, const engine::Engine& e, const TraceFormat& format) {
  head_parts(w, e);
  bool first = true;
  const engine::ObjectTable& table = e.table();
  for (std::size_t o = 0; o < table.size(); ++o) {
    for (const engine::Instance* i : e.instances_of(static_cast<int>(o))) {
      if (i->destroyed)
        continue;
      if (!first)
        w.lit(",");
      first = false;
      if (!w.instance(static_cast<int>(o)))
        return false;
      instance_parts(w, format.object(o), table[o], *i);
    }
  }
  w.lit("]}\n");
  return w.end();
}

// Writes a line's parts at p.
struct PlainWriter {
  char* p;

  template <std::size_t N>
  void lit(const char (&literal)[N]) {
    p = put(p, literal, N - 1);
  }
  void piece(const char* from, const char* to) { p = put_piece(p, from, to); }
  template <class T>
  void num(const T& v) {
    p = trace_number::put(p, static_cast<double>(v));
  }
  bool instance(int) { return true; }
  bool end() { return true; }
  void sounds(const engine::Engine& e) {
    bool first = true;
    for (int sound : e.sounds_started()) {
      if (!first)
        *p++ = ',';
      first = false;
      p = put_string(p, e.data().sounds[static_cast<std::size_t>(sound)].name);
    }
  }
};

// The same, keeping each number's key and place in the line for the next line to start from.
struct RecordingWriter : PlainWriter {
  const char* line;
  std::vector<TraceLines::Number>& numbers;
  std::vector<int>& objects;

  bool instance(int object) {
    objects.push_back(object);
    return true;
  }

  template <class T>
  void num(const T& v) {
    char* q = trace_number::put(p, static_cast<double>(v));
    numbers.push_back(
        {key_of(v), static_cast<std::uint32_t>(p - line), static_cast<std::uint32_t>(q - p)});
    p = q;
  }
};

// Copies the run of n bytes at s, 32 bytes at a time up to 128 (most runs between two numbers
// that changed are shorter: no call), so that as much as 31 bytes past each end may be read and
// written; a line's room leaves more than that after it (the head's room alone does).
inline char* put_run(char* p, const char* s, std::uint32_t n) {
  if (n > 128)
    return put(p, s, n);
  for (std::uint32_t k = 0; k < n; k += 32) {
    std::memcpy(p + k, s + k, 16);
    std::memcpy(p + k + 16, s + k + 16, 16);
  }
  return p + n;
}

// A line whose literals are the last line's: the last line's text is copied up to each number
// that differs, which is written in its place. Each number's place moves by what the numbers
// before it grew or shrank by.
struct ChangesWriter {
  // What a differing number moves on: kept in the caller's registers between them, so the few
  // instructions of a number that is as it was touch no memory but its record.
  struct Place {
    char* p;
    std::uint32_t from;   // what of the last line is not yet copied
    std::uint32_t shift;  // where the line stands against the last one (modulo 2^32)
  };
  Place at;
  const char* last;  // the last line
  std::uint32_t last_size;
  TraceLines::Number* number;  // the next number's record
  const int* object;           // the next instance's object in the last line
  const int* objects_end;

  template <std::size_t N>
  void lit(const char (&)[N]) {}
  void piece(const char*, const char*) {}
  void sounds(const engine::Engine&) {}
  bool instance(int o) { return object != objects_end && *object++ == o; }
  // The rest of the last line, once every instance had its place there.
  bool end() {
    if (object != objects_end)
      return false;
    at.p = put(at.p, last + at.from, last_size - at.from);
    return true;
  }
  template <class T>
  void num(const T& v) {
    TraceLines::Number& n = *number++;
    const std::uint64_t key = key_of(v);
    if (n.key == key) [[likely]]
      n.at += at.shift;
    else
      at = changed<T>(at, n, key, last);
  }
  // A number that differs from the last line's (out of line: the common case above is a few
  // instructions, inlined at each field; the value is made again from its key there, so that
  // nothing is made of it here).
  template <class T>
  [[gnu::noinline]] static Place changed(Place at, TraceLines::Number& n, std::uint64_t key,
                                         const char* last) {
    char* p = put_run(at.p, last + at.from, n.at - at.from);
    char* q = trace_number::put(p, static_cast<double>(from_key<T>(key)));
    const auto size = static_cast<std::uint32_t>(q - p);
    const Place next{q, n.at + n.size, at.shift + size - n.size};
    // Where p stands in the new line: n.at in the last one, moved by the shift so far.
    n = {key, n.at + at.shift, size};
    return next;
  }
};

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
    o.room = 128 + o.text.size() + (10 + ev.vars.size()) * trace_number::kRoom + kPieceSlack;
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
  PlainWriter w{p};
  line_parts(w, e, *this);
  return w.p;
}

char* TraceLines::put_line(char* p, const engine::Engine& e, const TraceFormat& format,
                           const char* last, std::size_t last_size) {
  // The literals are the last line's where the head's are and the instances are of the same
  // objects in the same order.
  if (last != nullptr && e.fullscreen() == fullscreen_ && e.change() == change_ &&
      e.sounds_started() == sounds_) {
    ChangesWriter w{{p, 0, 0},
                    last,
                    static_cast<std::uint32_t>(last_size),
                    numbers_.data(),
                    objects_.data(),
                    objects_.data() + objects_.size()};
    if (line_parts(w, e, format))
      return w.at.p;
  }
  numbers_.clear();
  objects_.clear();
  fullscreen_ = e.fullscreen();
  change_ = e.change();
  sounds_ = e.sounds_started();
  RecordingWriter w{{p}, p, numbers_, objects_};
  line_parts(w, e, format);
  return w.p;
}

}  // namespace app
