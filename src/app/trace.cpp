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

namespace app {

namespace {

// Writes straight into the end of a string: each piece asks for room for its longest form once,
// and the string is cut to what was written when the writer goes.
class Out {
 public:
  explicit Out(std::string& s) : s_(s), len_(s.size()) {}
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  ~Out() { s_.resize(len_); }

  // Room for n more characters; write them at the pointer and then call done(end).
  char* room(std::size_t n) {
    // A little more than asked, so growing (which fills what it adds) is seldom, and never by
    // much: the string's capacity, kept by its owner from line to line, grows as it always does.
    if (len_ + n > s_.size())
      s_.resize(len_ + std::max<std::size_t>(n, 512));
    return s_.data() + len_;
  }
  void done(const char* end) { len_ = static_cast<std::size_t>(end - s_.data()); }

  template <std::size_t N>
  void text(const char (&literal)[N]) {
    char* p = room(N - 1);
    std::memcpy(p, literal, N - 1);
    done(p + N - 1);
  }

 private:
  std::string& s_;
  std::size_t len_;
};

// The longest number: a sign, "0.", 3xx zeros are never chosen over the exponent form, so at most
// 17 digits, a point, and "e-308": 25 characters; a plainly written whole number up to 10^23 has
// at most 23 digits and a sign.
constexpr std::size_t kNumberRoom = 32;

char* put(char* p, const char* s, std::size_t n) {
  std::memcpy(p, s, n);
  return p + n;
}

char* put_shortest(char* p, double v);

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

// The shortest decimal that reads back as the same double, as C++'s floating-point to_chars writes
// it: its digits from double-conversion, the same on every platform, written out plainly or with
// an exponent, whichever is shorter (plainly when both are as long): "0.001", "1e-04", "1.5e+20".
char* put_shortest_portable(char* p, double v) {
  namespace dc = double_conversion;
  char digits[dc::DoubleToStringConverter::kBase10MaximalLength + 1];
  bool negative = false;
  int n = 0;
  int point = 0;  // the value is 0.DIGITS times 10 to the power point
  dc::DoubleToStringConverter::DoubleToAscii(v, dc::DoubleToStringConverter::SHORTEST, 0, digits,
                                             sizeof digits, &negative, &n, &point);
  const int exponent = point - 1;
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (std::abs(exponent) >= 100 ? 3 : 2);
  const int plain = point <= 0 ? 2 - point + n : point < n ? n + 1 : point;
  if (negative)
    *p++ = '-';
  if (plain <= scientific) {
    if (point <= 0) {
      p = put(p, "0.", 2);
      std::memset(p, '0', static_cast<std::size_t>(-point));
      p += -point;
      return put(p, digits, static_cast<std::size_t>(n));
    }
    if (point < n) {
      p = put(p, digits, static_cast<std::size_t>(point));
      *p++ = '.';
      return put(p, digits + point, static_cast<std::size_t>(n - point));
    }
    // A whole number written out plainly shows its exact digits, as printf's %f would: past
    // 2^53 they are not the shortest digits and zeros (1365692918992869888, not
    // ...870000). Plain wins only below 10^23, so there are at most 23 of them.
    char exact[24];
    dc::DoubleToStringConverter::DoubleToAscii(v, dc::DoubleToStringConverter::PRECISION, point,
                                               exact, sizeof exact, &negative, &n, &point);
    p = put(p, exact, static_cast<std::size_t>(n));
    std::memset(p, '0', static_cast<std::size_t>(point - n));
    return p + (point - n);
  }
  *p++ = digits[0];
  if (n > 1) {
    *p++ = '.';
    p = put(p, digits + 1, static_cast<std::size_t>(n - 1));
  }
  p = put(p, exponent < 0 ? "e-" : "e+", 2);
  const int e = std::abs(exponent);
  if (e >= 100)
    *p++ = static_cast<char>('0' + e / 100);
  *p++ = static_cast<char>('0' + e / 10 % 10);
  *p++ = static_cast<char>('0' + e % 10);
  return p;
}

char* put_shortest(char* p, double v) {
#if defined(__cpp_lib_to_chars)
  // The C++ library's own (Ryu in libstdc++) is the same bytes and cheaper.
  return std::to_chars(p, p + kNumberRoom, v).ptr;
#else
  // No floating-point to_chars (the web's C++ library).
  return put_shortest_portable(p, v);
#endif
}

void number(Out& out, double v) {
  out.done(put_number(out.room(kNumberRoom), v));
}

// The most a JSON string of s takes: its quotes, and six characters for each of its own.
std::size_t string_room(const std::string& s) {
  return s.size() * 6 + 2;
}

// A word of characters read or written at any alignment.
template <class Word>
Word load(const char* s) {
  Word w;
  std::memcpy(&w, s, sizeof w);
  return w;
}

template <class Word>
void store(char* p, Word w) {
  std::memcpy(p, &w, sizeof w);
}

std::uint64_t load8(const char* s) {
  return load<std::uint64_t>(s);
}

std::uint32_t load4(const char* s) {
  return load<std::uint32_t>(s);
}

// Whether any of the eight characters in w must be escaped in a JSON string (a control
// character, a quote or a backslash), eight at a time: a byte below 0x20, or one that is zero
// after the exclusive or with '"' or '\\', is one from which subtracting borrows.
bool escapes8(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t backslash = w ^ (ones * '\\');
  return (((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) |
          ((backslash - ones) & ~backslash)) &
         highs;
}

bool plain_string(const std::string& s) {
  const std::size_t n = s.size();
  const char* d = s.data();
  if (n < 4) {  // in a word filled out with a letter, which needs no escape
    std::uint64_t w = 0x0101010101010101u * 'a';
    std::memcpy(&w, d, n);
    return !escapes8(w);
  }
  if (n < 8)  // the first four and the last four, which may overlap
    return !escapes8(load4(d) | std::uint64_t{load4(d + n - 4)} << 32);
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (escapes8(load8(d + i)))
      return false;
  }
  return !escapes8(load8(d + n - 8));  // the last eight, which may overlap the others
}

// Copies n characters; a name of up to 16 without a call (two stores that may overlap).
char* put_short(char* p, const char* s, std::size_t n) {
  if (n >= 8 && n <= 16) {
    store(p, load8(s));
    store(p + n - 8, load8(s + n - 8));
  } else if (n >= 4 && n < 8) {
    store(p, load4(s));
    store(p + n - 4, load4(s + n - 4));
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      p[i] = s[i];
  } else {
    std::memcpy(p, s, n);
  }
  return p + n;
}

char* put_escaped(char* p, const std::string& s);

// A JSON string at p: quotes and backslashes escaped, control characters as \u00XX.
inline char* put_string(char* p, const std::string& s) {
  if (!plain_string(s))  // names seldom need escaping
    return put_escaped(p, s);
  *p++ = '"';
  p = put_short(p, s.data(), s.size());
  *p++ = '"';
  return p;
}

[[gnu::noinline]] char* put_escaped(char* p, const std::string& s) {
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

void string(Out& out, const std::string& s) {
  out.done(put_string(out.room(string_room(s)), s));
}

// A literal, then a number: ,"x":1.5
template <std::size_t N>
char* put_field(char* p, const char (&literal)[N], double v) {
  return put_number(put(p, literal, N - 1), v);
}

// The most an instance of the object takes in the trace: the literals (under 160 characters),
// the object's name, the numbers and the names of its own variables.
std::size_t instance_room(const engine::ObjectEvents& ev) {
  std::size_t n = 160 + string_room(ev.name) + 10 * kNumberRoom;
  for (const auto& f : ev.vars)
    n += string_room(f.name) + 2 + kNumberRoom;
  return n;
}

// One instance's object: {"id":100001,"object":"obj_player","x":319,...,"vars":{"spee":2}}
char* put_instance(char* p, const engine::ObjectEvents& ev, const engine::Instance& i) {
  p = put_field(p, "{\"id\":", static_cast<double>(i.id));
  p = put(p, ",\"object\":", 10);
  p = put_string(p, ev.name);
  p = put_field(p, ",\"x\":", i.x);
  p = put_field(p, ",\"y\":", i.y);
  p = put_field(p, ",\"hspeed\":", i.hspeed);
  p = put_field(p, ",\"vspeed\":", i.vspeed);
  p = put_field(p, ",\"image_xscale\":", i.image_xscale);
  p = put_field(p, ",\"image_yscale\":", i.image_yscale);
  p = put_field(p, ",\"image_blend\":", i.image_blend);
  p = put_field(p, ",\"alarm0\":", i.alarm[0]);
  p = put_field(p, ",\"depth\":", i.depth);
  p = put(p, ",\"vars\":{", 9);
  bool first = true;
  for (const auto& f : ev.vars) {
    if (!first)
      *p++ = ',';
    first = false;
    p = put_string(p, f.name);
    *p++ = ':';
    p = put_number(p, f.get(i));
  }
  return put(p, "}}", 2);
}

}  // namespace

void append_number(std::string& out, double v) {
  Out o(out);
  number(o, v);
}

void append_number_portable(std::string& out, double v) {
  Out o(out);
  char* p = o.room(kNumberRoom);
  char* end = put_null_or_whole(p, v);
  o.done(end != nullptr ? end : put_shortest_portable(p, v));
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

void append_trace_line(std::string& s, const engine::Engine& e) {
  Out out(s);
  out.text("{\"frame\":");
  number(out, static_cast<double>(e.frame()));
  out.text(",\"speed\":");
  number(out, e.speed());
  if (e.fullscreen())
    out.text(",\"fullscreen\":true");
  else
    out.text(",\"fullscreen\":false");
  out.text(",\"stam\":");
  number(out, e.globals().stam);
  out.text(",\"sounds\":[");
  bool first = true;
  for (int sound : e.sounds_started()) {
    if (!first)
      out.text(",");
    first = false;
    string(out, e.data().sounds[static_cast<std::size_t>(sound)].name);
  }
  out.text("],\"change\":");
  switch (e.change()) {
    case engine::Change::none:
      out.text("null");
      break;
    case engine::Change::restart:
      out.text("\"restart\"");
      break;
    case engine::Change::end:
      out.text("\"end\"");
      break;
  }
  out.text(",\"instances\":[");
  first = true;
  // The live instances in the order the engine serves them: by object, then by creation.
  for (std::size_t o = 0; o < e.table().size(); ++o) {
    const engine::ObjectEvents& ev = e.table()[o];
    const auto list = e.instances_of(static_cast<int>(o));
    if (list.empty())
      continue;
    const std::size_t room = instance_room(ev) + 1;
    for (const engine::Instance* i : list) {
      if (i->destroyed)
        continue;
      char* p = out.room(room);
      if (!first)
        *p++ = ',';
      first = false;
      out.done(put_instance(p, ev, *i));
    }
  }
  out.text("]}\n");
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037u;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211u;
  }
  return h;
}

std::uint64_t frame_hash(const engine::Engine& engine, std::string& scratch) {
  scratch.clear();
  append_trace_line(scratch, engine);
  return fnv1a64(std::string_view(scratch).substr(0, scratch.size() - 1));
}

void TraceWriter::write(const engine::Engine& engine) {
  if (failed_)
    return;
  append_trace_line(buffer_, engine);
  if (buffer_.size() > (1u << 16))
    flush();
}

bool TraceWriter::flush() {
  if (!failed_)
    failed_ = !out_.write(buffer_, error_);
  buffer_.clear();
  return !failed_;
}

}  // namespace app
