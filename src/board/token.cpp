/*
 * Makes and reads the signed tokens, and derives a daily board's seed and date. sign_token and
 * read_token both compute the MAC over kDomain plus the payload text, so a change to either makes
 * earlier tokens unreadable. Reading checks the MAC first and takes the fields apart only when it
 * matches.
 */
#include "board/token.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#include "board/crypto.hpp"
#include "runs/base64url.hpp"

namespace board {
namespace {

constexpr std::string_view kDomain = "driftmark-board token\n";

// Keeps empty parts, so "a||b" gives three. The parts are views into s, which has to outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = s.find(sep)) != std::string_view::npos; s.remove_prefix(at + 1))
    parts.push_back(s.substr(0, at));
  parts.push_back(s);
  return parts;
}

// Accepts one spelling per unsigned number: "0" passes, "007" and "7x" do not. Twenty characters
// are enough for the largest 64-bit value.
template <typename T>
bool whole(std::string_view s, T& v) {
  if (s.empty() || s.size() > 20 || (s.size() > 1 && s[0] == '0'))
    return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string payload(const Token& t) {
  return "1|" + (t.day.empty() ? std::string("all") : t.day) + "|" + hex16(t.data) + "|" +
         std::to_string(t.seed) + "|" + std::to_string(t.issued_ms) + "|" + t.id;
}

}  // namespace

std::string hex16(std::uint64_t v) {
  std::string out(16, '0');
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 15; i >= 0; --i, v >>= 4)
    out[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return out;
}

// A false return may still have changed v, as from_chars stores the digits before a bad character;
// read_token therefore parses into a local Token.
bool parse_hex16(std::string_view text, std::uint64_t& v) {
  if (text.size() != 16)
    return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + 16, v, 16);
  return ec == std::errc() && end == text.data() + 16;
}

std::string new_token_id() {
  return hex(random_bytes(16));
}

std::string sign_token(const Token& t, std::string_view secret) {
  const std::string p = payload(t);
  return runs::base64url(p) + "." + runs::base64url(hmac_sha256(secret, std::string(kDomain) + p));
}

// The error is set first and cleared only at the end, so each early return reports it and leaves
// out untouched.
bool read_token(std::string_view text, std::string_view secret, Token& out, std::string& error) {
  error = "bad token";
  const std::size_t dot = text.find('.');
  std::string p, mac;
  if (text.size() > 512 || dot == std::string_view::npos ||
      !runs::from_base64url(text.substr(0, dot), p) ||
      !runs::from_base64url(text.substr(dot + 1), mac) ||
      !same_bytes(mac, hmac_sha256(secret, std::string(kDomain) + p)))
    return false;
  const std::vector<std::string_view> f = split(p, '|');
  Token t;
  if (f.size() != 6 || f[0] != "1" || !parse_hex16(f[2], t.data) || !whole(f[3], t.seed) ||
      !whole(f[4], t.issued_ms) || f[5].size() != 32)
    return false;
  if (f[1] != "all") {
    if (!valid_day(f[1]))
      return false;
    t.day = f[1];
  }
  t.id = f[5];
  out = t;
  error.clear();
  return true;
}

// Takes the digest's first eight bytes, highest first, and keeps the low 53 bits. Changing the
// hashed text would change the seeds of days already played.
std::uint64_t daily_seed(std::string_view day, std::uint64_t data) {
  const std::string h = sha256("driftmark daily seed|" + std::string(day) + "|" + hex16(data));
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v = (v << 8) | static_cast<unsigned char>(h[static_cast<std::size_t>(i)]);
  return v & kSeedMask;
}

std::string day_of(std::int64_t unix_ms) {
  using namespace std::chrono;
  // Rounds down, not towards zero, so -1 ms falls on the last day of 1969.
  const year_month_day d{floor<days>(sys_time<milliseconds>(milliseconds(unix_ms)))};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

bool valid_day(std::string_view day) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (day.size() != 10 || day[4] != '-' || day[7] != '-' ||
      std::from_chars(day.data(), day.data() + 4, y).ptr != day.data() + 4 ||
      std::from_chars(day.data() + 5, day.data() + 7, m).ptr != day.data() + 7 ||
      std::from_chars(day.data() + 8, day.data() + 10, d).ptr != day.data() + 10)
    return false;
  using namespace std::chrono;
  // Refuses 30 February, which has the right digits, and a year such as "-123", which from_chars
  // reads as a number.
  return year_month_day{year(y), month(m), std::chrono::day(d)}.ok() && y >= 2000;
}

}  // namespace board
