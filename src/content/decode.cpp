#include "content/decode.hpp"

#include <cstring>
#include <limits>
#include <vector>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace content {

namespace {
constexpr int kMaxSide = 4096;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Walks the PNG's chunks as the decoder does, up to IEND, before the decoder sees them.
// - A chunk that claims to run past the end of the file is refused here: the decoder would first
//   allocate what an IDAT claims (up to 4 GB from a file of a few bytes) and only then find the
//   data missing.
// - Empty IDAT chunks add no data, but the decoder copies zero bytes into a buffer it has not
//   allocated yet when one comes first (memcpy to a null pointer, undefined behaviour); they are
//   left out of `cleaned`, which stays empty when there are none.
bool check_png_chunks(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& cleaned,
                      std::string& why) {
  cleaned.clear();
  std::size_t pos = sizeof kPngSignature, kept = 0;
  while (pos + 8 <= png.size()) {  // a chunk's length and type
    const std::uint8_t* chunk = png.data() + pos;
    const std::uint64_t length = be32(chunk);
    if (length + 12 > png.size() - pos) {  // its data and CRC
      why = "unreadable PNG: a chunk runs past the end of the file";
      return false;
    }
    const std::size_t next = pos + 12 + static_cast<std::size_t>(length);
    if (length == 0 && std::memcmp(chunk + 4, "IDAT", 4) == 0) {
      cleaned.insert(cleaned.end(), png.begin() + static_cast<std::ptrdiff_t>(kept),
                     png.begin() + static_cast<std::ptrdiff_t>(pos));
      kept = next;
    }
    if (std::memcmp(chunk + 4, "IEND", 4) == 0)
      break;
    pos = next;
  }
  if (kept != 0)
    cleaned.insert(cleaned.end(), png.begin() + static_cast<std::ptrdiff_t>(kept), png.end());
  return true;
}
}  // namespace

bool decode_png(std::span<const std::uint8_t> bytes, engine::Image& out, std::string& why) {
  if (bytes.size() < sizeof kPngSignature ||
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
    why = "not a PNG image";
    return false;
  }
  std::vector<std::uint8_t> cleaned;
  if (!check_png_chunks(bytes, cleaned, why))
    return false;
  if (!cleaned.empty())
    bytes = cleaned;
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    why = "file too large";
    return false;
  }
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) {
    why = std::string("unreadable PNG: ") + stbi_failure_reason();
    return false;
  }
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    why = "image is " + std::to_string(w) + "x" + std::to_string(h) + ", beyond 4096x4096";
    return false;
  }
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4);
  if (pixels == nullptr) {
    why = std::string("unreadable PNG: ") + stbi_failure_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

bool inspect_wav(std::span<const std::uint8_t> bytes, std::int64_t& length_ns, std::string& why) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    why = "not a WAV file";
    return false;
  }
  bool have_fmt = false;
  std::uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
  std::uint32_t rate = 0;
  std::size_t pos = 12;
  while (pos + 8 <= n) {
    const std::uint8_t* chunk = p + pos;
    const std::uint64_t size = le32(chunk + 4);
    const std::uint64_t body = pos + 8;
    if (body + size > n) {
      why = "WAV chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) {
        why = "WAV format chunk too short";
        return false;
      }
      format = le16(p + body);
      channels = le16(p + body + 2);
      rate = le32(p + body + 4);
      block_align = le16(p + body + 12);
      bits = le16(p + body + 14);
      if (format == 0xFFFE && size >= 40)
        format = le16(p + body + 24);  // extensible
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt) {
        why = "WAV data before its format chunk";
        return false;
      }
      const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool flt = format == 3 && bits == 32;
      if (!pcm && !flt) {
        why = "WAV samples are neither PCM nor 32-bit float";
        return false;
      }
      if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000 ||
          block_align != channels * (bits / 8)) {
        why = "WAV format out of range";
        return false;
      }
      const std::uint64_t frames = size / block_align;
      length_ns = static_cast<std::int64_t>(frames * 1'000'000'000ull / rate);
      return true;
    }
    pos = static_cast<std::size_t>(body + size + (size & 1));  // chunks are padded to even sizes
  }
  why = "WAV file has no sample data";
  return false;
}

}  // namespace content
