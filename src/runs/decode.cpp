// Reading a run code: every bound is checked before the work it limits, and every field before
// it is used, so that no text makes the reader allocate past its caps, throw or crash.

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "engine/keyboard.hpp"
#include "runs/base64url.hpp"
#include "runs/bytes.hpp"
#include "runs/run_code.hpp"

namespace runs {

namespace {

// The payload's fields in order; the first that cannot be read makes every later one fail.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  // Seven bits a byte, lowest first, the high bit saying that more follow: 0xAC 0x02 reads as 0x2C
  // | 2 << 7 = 300.
  bool varint(std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= bytes_.size())
        return false;
      const auto b = static_cast<unsigned char>(bytes_[at_++]);
      // The tenth byte lands at bit 63, where one bit is left: anything above 1, a continuation
      // bit included, would not fit in 64 bits.
      if (shift == 63 && b > 1)
        return false;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0)
        return true;
    }
    return false;
  }
  bool fixed(std::uint64_t& v, int bytes) {
    // `at_` never passes the size, so this subtraction cannot wrap, as `at_ + bytes` compared with
    // the size might.
    if (bytes_.size() - at_ < static_cast<std::size_t>(bytes))
      return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_++])) << (8 * i);
    return true;
  }
  bool byte(unsigned& v) {
    if (at_ >= bytes_.size())
      return false;
    v = static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

bool fail(std::string& error, const std::string& why) {
  error = "run code: " + why;
  return false;
}

bool read_checks(Reader& r, RunCode& out, std::string& error) {
  std::uint64_t count = 0;
  // Each check takes at least 9 bytes of the payload.
  if (!r.varint(count) || count > r.left() / 9)
    return fail(error, "bad check count");
  out.checks.resize(count);
  std::uint64_t at = 0;
  for (app::Check& c : out.checks) {
    std::uint64_t gap = 0;
    // Gaps add up to frame numbers. A zero gap would repeat a frame, and comparing with what is
    // left before adding keeps a huge gap from wrapping `at`.
    if (!r.varint(gap) || !r.fixed(c.hash, 8) || gap == 0 || gap > out.frames - at)
      return fail(error, "bad check");
    c.frame = at += gap;
    // Every kCheckEvery-th frame and the last, none other.
    const std::uint64_t expected =
        std::min(out.frames, (at - gap) / kCheckEvery * kCheckEvery + kCheckEvery);
    // `at - gap` is the check before this one. If kCheckEvery were 100 and the run 250 frames
    // long, the checks would have to stand at 100, 200 and 250.
    if (c.frame != expected)
      return fail(error, "checks out of place");
  }
  // The loop accepts a list that stops early, such as 100 and 200 of those 250 frames, so the end
  // is tested by itself.
  if (out.checks.empty() || out.checks.back().frame != out.frames)
    return fail(error, "no check of the last frame");
  return true;
}

bool read_events(Reader& r, RunCode& out, std::string& error) {
  std::uint64_t count = 0;
  // Each event takes at least 3 bytes: its gap, its key and its kind.
  if (!r.varint(count) || count > r.left() / 3)
    return fail(error, "bad event count");
  out.events.resize(count);
  std::uint64_t at = 0;
  for (app::KeyEvent& e : out.events) {
    std::uint64_t gap = 0;
    // A zero gap is allowed here, unlike between checks: several keys can change in one frame.
    if (!r.varint(gap) || gap > out.frames - at)
      return fail(error, "event past the last frame");
    e.frame = at += gap;
    if (e.frame == 0)
      return fail(error, "event before the first frame");
  }
  // The gaps, the keys and the kinds are three separate columns, in the order payload_of writes
  // them, hence three passes over the same events.
  for (app::KeyEvent& e : out.events) {
    unsigned key = 0;
    if (!r.byte(key) || key >= static_cast<unsigned>(engine::kKeyCount))
      return fail(error, "bad key");
    e.key = static_cast<int>(key);
  }
  for (app::KeyEvent& e : out.events) {
    unsigned kind = 0;
    // Tested before the cast, so that `kind` holds no value beyond 2.
    if (!r.byte(kind) || kind > 2)
      return fail(error, "bad key event");
    e.kind = static_cast<app::KeyEvent::Kind>(kind);
  }
  return true;
}

// The last 4 bytes are the CRC-32 of all those before them, low byte first. It is compared before
// any field is parsed, so a damaged payload is reported as damaged and not as some odd field.
bool read_payload(std::string_view p, RunCode& out, std::string& error) {
  if (p.size() < 4)
    return fail(error, "cut short");
  std::uint64_t crc = 0;
  Reader tail(p.substr(p.size() - 4));
  tail.fixed(crc, 4);
  const std::string_view body = p.substr(0, p.size() - 4);
  if (crc != crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())))
    return fail(error, "damaged (its checksum differs)");
  Reader r(body);
  std::uint64_t flags = 0, best = 0;
  if (!r.varint(out.seed) || !r.varint(out.data_hash) || !r.varint(flags) || flags > 1 ||
      !r.varint(out.frames) || !r.fixed(best, 8))
    return fail(error, "bad header");
  out.fullscreen = flags == 1;
  // This comes before the checks and events are read, because both measure their gaps against
  // `out.frames`.
  if (out.frames == 0 || out.frames > kMaxFrames)
    return fail(error, "frames out of range (1 to " + std::to_string(kMaxFrames) + ")");
  std::memcpy(&out.best, &best, 8);  // the web's C++ library has no std::bit_cast
  // Any 8 bytes make some double. A NaN would never equal the replayed best time, so it is refused
  // here with the infinities and negative numbers.
  if (!std::isfinite(out.best) || out.best < 0)
    return fail(error, "bad best time");
  if (!read_checks(r, out, error) || !read_events(r, out, error))
    return false;
  if (r.left() != 0)
    return fail(error, "bytes after the events");
  return true;
}

}  // namespace

// Peels the layers off in turn: blanks, link, version, base64url, deflate, payload. Whenever it
// returns false, `out` is a blank RunCode and `error` holds the reason.
bool decode(std::string_view code_or_link, RunCode& out, std::string& error) {
  out = RunCode{};
  if (code_or_link.size() > kMaxCodeChars)
    return fail(error, "longer than " + std::to_string(kMaxCodeChars) + " characters");
  const std::size_t first = code_or_link.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return fail(error, "empty");
  code_or_link = code_or_link.substr(first, code_or_link.find_last_not_of(" \t\r\n") - first + 1);
  const std::string_view code = code_of(code_or_link);
  const std::size_t dot = code.find('.');
  // One to nine digits must stand before the dot, which also keeps the version quoted in the next
  // error short. It is compared as text, so a leading zero makes it unknown.
  if (dot == std::string_view::npos || dot == 0 || dot > 9 ||
      code.substr(0, dot).find_first_not_of("0123456789") != std::string_view::npos)
    return fail(error, "no version");
  if (code.substr(0, dot) != std::to_string(kVersion))
    return fail(error, "unknown version " + std::string(code.substr(0, dot)));
  std::string packed, payload;
  if (!from_base64url(code.substr(dot + 1), packed))
    return fail(error, "bad base64url");
  if (!detail::inflate_raw(packed, payload, error) || !read_payload(payload, out, error)) {
    // read_payload fills the fields as it goes, so a late failure leaves some of them set; they
    // are cleared again.
    out = RunCode{};
    return false;
  }
  return true;
}

}  // namespace runs
