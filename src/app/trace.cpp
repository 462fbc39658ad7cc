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

// The last numbers written, by their bits: most of a frame's fractions (a line's growth step, a
// scale that has settled) are the same as in the frame before, and finding the shortest digits
// is most of a line's cost.
struct Written {
  std::uint64_t bits;
  std::uint8_t size;  // 0: empty
  char text[kNumberRoom - 1];
};
thread_local std::array<Written, 512> written{};

char* put_number(char* p, double v) {
  if (char* end = put_null_or_whole(p, v))
    return end;
  // The double's bits, by memcpy: emscripten's C++ library (libc++ 13) has no std::bit_cast.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Written& w = written[(bits * 0x9E3779B97F4A7C15u) >> 55];
  if (w.size != 0 && w.bits == bits)
    return put(p, w.text, w.size);
  char* end = put_shortest(p, v);
  w.bits = bits;
  w.size = static_cast<std::uint8_t>(end - p);
  std::memcpy(w.text, p, w.size);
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

// A JSON string: quotes and backslashes escaped, control characters as \u00XX (six characters
// at most for one).
void string(Out& out, const std::string& s) {
  char* p = out.room(s.size() * 6 + 2);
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
  out.done(p);
}

// "name":number, with the comma after it.
template <std::size_t N>
void field(Out& out, const char (&name)[N], double v) {
  char* p = out.room(N + 3 + kNumberRoom);
  *p++ = '"';
  p = put(p, name, N - 1);
  p = put(p, "\":", 2);
  p = put_number(p, v);
  *p++ = ',';
  out.done(p);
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
    for (const engine::Instance* i : e.instances_of(static_cast<int>(o))) {
      if (i->destroyed)
        continue;
      if (first)
        out.text("{");
      else
        out.text(",{");
      first = false;
      field(out, "id", static_cast<double>(i->id));
      out.text("\"object\":");
      string(out, ev.name);
      out.text(",");
      field(out, "x", i->x);
      field(out, "y", i->y);
      field(out, "hspeed", i->hspeed);
      field(out, "vspeed", i->vspeed);
      field(out, "image_xscale", i->image_xscale);
      field(out, "image_yscale", i->image_yscale);
      field(out, "image_blend", i->image_blend);
      field(out, "alarm0", i->alarm[0]);
      field(out, "depth", i->depth);
      out.text("\"vars\":{");
      bool first_var = true;
      for (const auto& f : ev.vars) {
        if (!first_var)
          out.text(",");
        first_var = false;
        string(out, f.name);
        out.text(":");
        number(out, f.get(*i));
      }
      out.text("}}");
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
