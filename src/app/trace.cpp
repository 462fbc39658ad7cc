#include "app/trace.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>

#include "app/files.hpp"

namespace app {

void append_number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  // Whole numbers print as integers ("100000", not "1e+05"); the rest as the shortest decimal
  // that reads back as the same double.
  const auto res = (v == std::trunc(v) && std::fabs(v) < 1e15)
                       ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v))
                       : std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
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
