/*
 * Turns bytes into unpadded base64url text and back by shifting them through a 32-bit accumulator,
 * in which `count` says how many low bits are still to be used.
 */
#include "runs/base64url.hpp"

#include <cstdint>

namespace runs {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '-')
    return 62;
  if (c == '_')
    return 63;
  return -1;
}

}  // namespace

std::string base64url(std::string_view in) {
  std::string out;
  out.reserve((in.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : in) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 63];
    }
  }
  // One leftover byte leaves 2 bits and two leave 4; they move to the top of a last sextet, with
  // zeros below.
  if (count > 0)
    out += kAlphabet[(bits << (6 - count)) & 63];
  return out;
}

bool from_base64url(std::string_view in, std::string& out) {
  if (in.size() % 4 == 1)
    return false;
  out.clear();
  out.reserve(in.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : in) {
    const int v = sextet(c);
    if (v < 0)
      return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(static_cast<unsigned char>(bits >> count));
    }
  }
  // The unused low bits must be zero: "QQ" reads as 0x41, while "QR" leaves a bit set and is
  // refused.
  return (bits & ((1u << count) - 1)) == 0;
}

}  // namespace runs
