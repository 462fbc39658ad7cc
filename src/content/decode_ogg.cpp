// Ogg Vorbis files, walked page by page: the mixer streams them (platform/sdl/mixer.cpp), so
// what is checked here is what it needs before it plays: one logical stream of whole pages,
// opening with a Vorbis identification header, and the length its last page gives.

#include <cstring>
#include <string>

#include "content/decode.hpp"

namespace content {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) {
  return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// A page: "OggS", the version (0), the flags, the granule position (the samples decoded by the
// end of the last packet that ends on it, or all ones where none ends), the stream's serial
// number, the page's sequence number, its checksum, then the count of segments and their sizes.
constexpr std::size_t kPageHeader = 27;
constexpr std::uint8_t kFirstPage = 0x02;
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};

// The identification header: packet type 1, "vorbis", the version (0), the channels, the rate.
constexpr std::size_t kIdentification = 30;

}  // namespace

bool inspect_ogg_vorbis(std::span<const std::uint8_t> bytes, std::int64_t& length_ns,
                        std::string& why) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t pos = 0;
  std::uint32_t serial = 0;
  std::uint32_t rate = 0;
  std::uint64_t granule = 0;
  for (std::size_t page = 0; pos < n; ++page) {
    if (n - pos < kPageHeader || std::memcmp(p + pos, "OggS", 4) != 0 || p[pos + 4] != 0) {
      why = "Ogg page " + std::to_string(page) + " is not a page";
      return false;
    }
    const std::uint8_t* h = p + pos;
    const std::size_t segments = h[26];
    if (n - pos - kPageHeader < segments) {
      why = "Ogg page " + std::to_string(page) + " runs past the end of the file";
      return false;
    }
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i)
      body += h[kPageHeader + i];
    const std::size_t start = pos + kPageHeader + segments;
    if (n - start < body) {
      why = "Ogg page " + std::to_string(page) + " runs past the end of the file";
      return false;
    }
    if (page == 0) {
      serial = le32(h + 14);
      const std::uint8_t* id = p + start;
      if ((h[5] & kFirstPage) == 0 || body < kIdentification || id[0] != 1 ||
          std::memcmp(id + 1, "vorbis", 6) != 0) {
        why = "Ogg file is not Vorbis";
        return false;
      }
      rate = le32(id + 12);
      if (le32(id + 7) != 0 || id[11] < 1 || id[11] > 8 || rate < 1000 || rate > 384000) {
        why = "Vorbis format out of range";
        return false;
      }
    } else if (le32(h + 14) != serial || (h[5] & kFirstPage) != 0) {
      why = "Ogg file holds more than one stream";
      return false;
    }
    if (const std::uint64_t g = le64(h + 6); g != kNoGranule)
      granule = g;
    pos = start + body;
  }
  if (granule == 0) {
    why = "Ogg Vorbis file has no samples";
    return false;
  }
  // Past this, the length would not fit in nanoseconds (a day at the highest rate).
  if (granule > (std::uint64_t{1} << 34)) {
    why = "Ogg Vorbis file is too long";
    return false;
  }
  length_ns = static_cast<std::int64_t>(granule * 1'000'000'000ull / rate);
  return true;
}

bool inspect_sound(std::span<const std::uint8_t> bytes, std::int64_t& length_ns, std::string& why) {
  if (engine::is_ogg(bytes))
    return inspect_ogg_vorbis(bytes, length_ns, why);
  return inspect_wav(bytes, length_ns, why);
}

}  // namespace content
