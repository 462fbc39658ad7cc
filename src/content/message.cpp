#include "content/message.hpp"

#include <cstdio>

namespace content {

namespace {

// The length of the well-formed UTF-8 character at the start of `s` that is fit to print (not a
// C1 control), or 0.
std::size_t printable_utf8(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < n)
    return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0u) != 0x80u)
      return 0;
    cp = (cp << 6) | (b(i) & 0x3Fu);
  }
  // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || cp < 0xA0)
    return 0;
  return n;
}

std::string printable_text(std::string_view text, std::size_t limit, bool plain_backslash) {
  std::string out;
  std::size_t shown = 0;  // characters, an escape counting as one
  std::size_t i = 0;
  while (i < text.size()) {
    if (shown == limit) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && (c != '\\' || plain_backslash)) {
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (c == '\t') {
      out += "\\t";
      ++i;
    } else if (const std::size_t n = c >= 0x80 ? printable_utf8(text.substr(i)) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
      ++i;
    }
    ++shown;
  }
  return out;
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
  return printable_text(text, limit, false);
}

std::string quote(std::string_view text, std::size_t limit) {
  return "'" + printable(text, limit) + "'";
}

std::string shown_path(std::string_view path) {
#if defined(_WIN32)
  // A backslash is how Windows separates folders, and no Windows file name holds a control
  // character for it to be mistaken for: shown as the player typed it.
  return printable_text(path, kShownPath, true);
#else
  return printable_text(path, kShownPath, false);
#endif
}

}  // namespace content
