#include "app/trace.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <double-conversion/double-conversion.h>

#include "app/files.hpp"

namespace app {

void append_number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Whole numbers print as integers ("100000", not "1e+05").
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr);
    return;
  }
  // The rest as the shortest decimal that reads back as the same double, as C++'s to_chars writes
  // it: its digits from double-conversion, the same on every platform, written out plainly or
  // with an exponent, whichever is shorter (plainly when both are as long): "0.001", "1e-04",
  // "1.5e+20".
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
    out += '-';
  if (plain <= scientific) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out.append(digits, static_cast<std::size_t>(n));
    } else if (point < n) {
      out.append(digits, static_cast<std::size_t>(point));
      out += '.';
      out.append(digits + point, static_cast<std::size_t>(n - point));
    } else {
      // A whole number written out plainly shows its exact digits, as printf's %f would: past
      // 2^53 they are not the shortest digits and zeros (1365692918992869888, not
      // ...870000). Plain wins only below 10^23, so there are at most 23 of them.
      char exact[24];
      dc::DoubleToStringConverter::DoubleToAscii(v, dc::DoubleToStringConverter::PRECISION, point,
                                                 exact, sizeof exact, &negative, &n, &point);
      out.append(exact, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(point - n), '0');
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(n - 1));
  }
  out += exponent < 0 ? "e-" : "e+";
  const int e = std::abs(exponent);
  if (e >= 100)
    out += static_cast<char>('0' + e / 100);
  out += static_cast<char>('0' + e / 10 % 10);
  out += static_cast<char>('0' + e % 10);
}

namespace {

void append_string(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

void field(std::string& out, const char* name, double v) {
  out += '"';
  out += name;
  out += "\":";
  append_number(out, v);
  out += ',';
}

}  // namespace

void append_trace_line(std::string& out, const engine::Engine& e) {
  out += "{\"frame\":";
  append_number(out, static_cast<double>(e.frame()));
  out += ",\"speed\":";
  append_number(out, e.speed());
  out += e.fullscreen() ? ",\"fullscreen\":true" : ",\"fullscreen\":false";
  out += ",\"stam\":";
  append_number(out, e.globals().stam);
  out += ",\"sounds\":[";
  bool first = true;
  for (int s : e.sounds_started()) {
    if (!first)
      out += ',';
    first = false;
    append_string(out, e.data().sounds[static_cast<std::size_t>(s)].name);
  }
  out += "],\"change\":";
  switch (e.change()) {
    case engine::Change::none:
      out += "null";
      break;
    case engine::Change::restart:
      out += "\"restart\"";
      break;
    case engine::Change::end:
      out += "\"end\"";
      break;
  }
  out += ",\"instances\":[";
  first = true;
  for (const engine::Instance* i : e.live_instances()) {
    if (!first)
      out += ',';
    first = false;
    const engine::ObjectEvents& ev = e.table()[static_cast<std::size_t>(i->object)];
    out += "{";
    field(out, "id", static_cast<double>(i->id));
    out += "\"object\":";
    append_string(out, ev.name);
    out += ',';
    field(out, "x", i->x);
    field(out, "y", i->y);
    field(out, "hspeed", i->hspeed);
    field(out, "vspeed", i->vspeed);
    field(out, "image_xscale", i->image_xscale);
    field(out, "image_yscale", i->image_yscale);
    field(out, "image_blend", i->image_blend);
    field(out, "alarm0", i->alarm[0]);
    field(out, "depth", i->depth);
    out += "\"vars\":{";
    bool first_var = true;
    for (const auto& f : ev.vars) {
      if (!first_var)
        out += ',';
      first_var = false;
      append_string(out, f.name);
      out += ':';
      append_number(out, f.get(*i));
    }
    out += "}}";
  }
  out += "]}\n";
}

std::string TraceWriter::reason() const {
  return error_reason(errno_);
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
  if (!failed_) {
    errno = 0;
    const bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size() &&
                    std::fflush(out_) == 0;
    failed_ = !ok;
    errno_ = ok ? 0 : errno;
  }
  buffer_.clear();
  return !failed_;
}

}  // namespace app
