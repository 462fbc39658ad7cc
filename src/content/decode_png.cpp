// PNG images: the file's chunks walked and checked here, then decoded by stb_image.

#include "content/decode.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "content/message.hpp"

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

std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// What the chunk walk finds out before the decoder sees the file.
struct PngChunks {
  // From IHDR, when it comes first as it must (the decoder refuses the file otherwise).
  bool header = false;
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0;
  bool raw_deflate = false;         // Apple's CgBI variant: IDAT holds deflate without zlib's frame
  std::size_t palette_colours = 0;  // of the last PLTE chunk, the one the decoder draws with
  std::vector<std::uint8_t> idat;   // every IDAT chunk's data, in order
  std::vector<std::uint8_t> cleaned;
};

// The chunks the decoder reads; of the others it skips the ancillary ones (the type's first
// letter in lower case) and refuses the rest.
bool known_chunk(const std::uint8_t* type) {
  for (const char* known : {"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "CgBI"}) {
    if (std::memcmp(type, known, 4) == 0)
      return true;
  }
  return (type[0] & 0x20) != 0;
}

// Walks the PNG's chunks as the decoder does, up to IEND, before the decoder sees them.
// - A chunk that claims to run past the end of the file is refused here: the decoder would first
//   allocate what an IDAT claims (up to 4 GB from a file of a few bytes) and only then find the
//   data missing.
// - Empty IDAT chunks add no data, but the decoder copies zero bytes into a buffer it has not
//   allocated yet when one comes first (memcpy to a null pointer, undefined behaviour); they are
//   left out of `cleaned`, which stays empty when there are none.
// - A file that ends before IEND, or holds a critical chunk the decoder does not know, is refused
//   here with a reason: the decoder reads past the end as zeros and names that chunk by its type,
//   which, of zero bytes, is an empty reason.
bool walk_png_chunks(std::span<const std::uint8_t> png, PngChunks& out, std::string& why) {
  std::size_t pos = sizeof kPngSignature, kept = 0;
  bool first = true, ended = false;
  while (pos + 8 <= png.size()) {  // a chunk's length and type
    const std::uint8_t* chunk = png.data() + pos;
    const std::uint64_t length = be32(chunk);
    if (length + 12 > png.size() - pos) {  // its data and CRC
      why = "unreadable PNG: a chunk runs past the end of the file";
      return false;
    }
    const std::uint8_t* data = chunk + 8;
    const std::size_t next = pos + 12 + static_cast<std::size_t>(length);
    if (length == 0 && std::memcmp(chunk + 4, "IDAT", 4) == 0) {
      // Left out of what the decoder sees, so it counts for nothing here either: not as the
      // first chunk, ahead of the header.
      out.cleaned.insert(out.cleaned.end(), png.begin() + static_cast<std::ptrdiff_t>(kept),
                         png.begin() + static_cast<std::ptrdiff_t>(pos));
      kept = next;
      pos = next;
      continue;
    }
    if (std::memcmp(chunk + 4, "CgBI", 4) == 0)
      out.raw_deflate = true;
    if (first && std::memcmp(chunk + 4, "IHDR", 4) == 0 && length == 13) {
      out.header = true;
      out.width = be32(data);
      out.height = be32(data + 4);
      out.depth = data[8];
      out.colour_type = data[9];
      out.interlace = data[12];
    }
    if (out.header && !known_chunk(chunk + 4)) {
      why = "unreadable PNG: unknown critical chunk " +
            quote(std::string_view(reinterpret_cast<const char*>(chunk + 4), 4));
      return false;
    }
    if (std::memcmp(chunk + 4, "PLTE", 4) == 0)
      out.palette_colours = static_cast<std::size_t>(length / 3);
    if (std::memcmp(chunk + 4, "CgBI", 4) != 0)
      first = false;  // the decoder takes CgBI ahead of IHDR
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
      out.idat.insert(out.idat.end(), data, data + length);
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      ended = true;
      break;
    }
    pos = next;
  }
  if (!ended) {
    why = "unreadable PNG: the file ends before its IEND chunk (cut short?)";
    return false;
  }
  if (kept != 0)
    out.cleaned.insert(out.cleaned.end(), png.begin() + static_cast<std::ptrdiff_t>(kept),
                       png.end());
  return true;
}

// Adam7 interlacing: seven passes over a grid of 8x8 cells, each from its first column and row
// in steps of its own.
constexpr int kAdam7X0[7] = {0, 4, 0, 2, 0, 1, 0}, kAdam7Y0[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kAdam7Dx[7] = {8, 8, 4, 4, 2, 2, 1}, kAdam7Dy[7] = {8, 8, 8, 4, 4, 2, 2};

// The pixels of pass p of the image, across and down: none where the image is too small to
// reach the pass's first column or row.
struct PassSize {
  std::uint64_t width, height;
};
PassSize adam7_pass(const PngChunks& c, int p) {
  const auto cells = [](std::uint32_t size, int first, int step) -> std::uint64_t {
    return size > static_cast<std::uint32_t>(first) ? (size - first + step - 1) / step : 0;
  };
  return {cells(c.width, kAdam7X0[p], kAdam7Dx[p]), cells(c.height, kAdam7Y0[p], kAdam7Dy[p])};
}

// The bytes the image's data must inflate to: each row of each pass with its filter byte. Zero
// when the header is not one the decoder takes (it then refuses the file with its own reason).
std::uint64_t inflated_size(const PngChunks& c) {
  int channels = 0;
  switch (c.colour_type) {
    case 0:
      channels = 1;
      break;  // grey
    case 2:
      channels = 3;
      break;  // RGB
    case 3:
      channels = 1;
      break;  // palette indices
    case 4:
      channels = 2;
      break;  // grey and alpha
    case 6:
      channels = 4;
      break;  // RGBA
    default:
      return 0;
  }
  const auto rows = [&](std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0)
      return std::uint64_t{0};
    return ((w * static_cast<std::uint64_t>(channels * c.depth) + 7) / 8 + 1) * h;
  };
  if (c.interlace == 0)
    return rows(c.width, c.height);
  std::uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const PassSize pass = adam7_pass(c, p);
    total += rows(pass.width, pass.height);
  }
  return total;
}

// The first pixel of a palette image whose colour is past the end of its palette, as its index;
// -1 when there is none. `data` is the image data inflated, exactly inflated_size(c) bytes. The
// decoder draws such a pixel from memory it never set (a picture that changes from run to run),
// so the rows' filters are undone here, row by row, to read every index.
int index_past_palette(const PngChunks& c, const std::vector<char>& data) {
  const int bits = c.depth;
  const auto limit = static_cast<int>(c.palette_colours);
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  // One interlace pass, or the whole image: h rows of w pixels, each row a filter byte and its
  // bytes. Filters work on bytes, the byte to the left being the one before (a pixel is at most
  // one byte here).
  const auto pass = [&](std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0)
      return -1;
    const std::size_t bytes =
        static_cast<std::size_t>((w * static_cast<std::uint64_t>(bits) + 7) / 8);
    std::vector<std::uint8_t> prior(bytes, 0), row(bytes);
    for (std::uint64_t y = 0; y < h; ++y) {
      const std::uint8_t filter = *in++;
      for (std::size_t i = 0; i < bytes; ++i) {
        const int a = i > 0 ? row[i - 1] : 0, b = prior[i], up_left = i > 0 ? prior[i - 1] : 0;
        int predicted = 0;
        switch (filter) {
          case 0:
            break;
          case 1:
            predicted = a;
            break;
          case 2:
            predicted = b;
            break;
          case 3:
            predicted = (a + b) / 2;
            break;
          case 4: {
            const int p = a + b - up_left;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - up_left);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : up_left;
            break;
          }
          default:
            return -1;  // the decoder refuses the filter itself
        }
        row[i] = static_cast<std::uint8_t>(in[i] + predicted);
      }
      in += bytes;
      for (std::uint64_t x = 0; x < w; ++x) {
        const std::uint64_t bit = x * static_cast<std::uint64_t>(bits);
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        const int index = (row[static_cast<std::size_t>(bit / 8)] >> shift) & ((1 << bits) - 1);
        if (index >= limit)
          return index;
      }
      std::swap(prior, row);
    }
    return -1;
  };
  if (c.interlace == 0)
    return pass(c.width, c.height);
  for (int p = 0; p < 7; ++p) {
    const PassSize size = adam7_pass(c, p);
    const int index = pass(size.width, size.height);
    if (index >= 0)
      return index;
  }
  return -1;
}

// The decoder's reason for its last refusal. It gives none for some faults (a deflate block of
// the reserved type), so every call starts from none and a refusal without one still says why.
// A reason may quote the file's own bytes (an unknown chunk's type), so it is made printable;
// a type that starts with a zero byte makes it empty.
std::string decoder_reason() {
  const char* r = stbi_failure_reason();
  return r != nullptr && *r != '\0' ? printable(r) : "corrupt image data";
}
void clear_decoder_reason() {
  stbi__g_failure_reason = nullptr;
}

// The decoder inflates the image data into a buffer it doubles without limit: a small file can
// hold gigabytes of it. Inflate it first into a buffer of exactly the size the image needs,
// which stops at that size; only data that fits reaches the decoder.
bool check_image_data(const PngChunks& chunks, int w, int h, std::string& why) {
  const std::uint64_t need = inflated_size(chunks);
  if (!chunks.header || need == 0 ||
      need > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) || chunks.idat.empty())
    return true;
  // Deflate turns a byte into at most 1,032 bytes: a small file gets a small buffer, whatever its
  // header declares, and is refused below for holding too few pixels.
  const std::uint64_t most = static_cast<std::uint64_t>(chunks.idat.size()) * 1032 + 1032;
  const int room = static_cast<int>(std::min(need, most));
  std::vector<char> inflated(static_cast<std::size_t>(room));
  const char* in = reinterpret_cast<const char*>(chunks.idat.data());
  const int in_len = static_cast<int>(chunks.idat.size());
  clear_decoder_reason();
  const int got = chunks.raw_deflate
                      ? stbi_zlib_decode_noheader_buffer(inflated.data(), room, in, in_len)
                      : stbi_zlib_decode_buffer(inflated.data(), room, in, in_len);
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (got < 0) {
    const std::string reason = decoder_reason();
    why = reason == "output buffer limit" ? "unreadable PNG: the image data inflates beyond the " +
                                                size + " pixels the header declares"
                                          : "unreadable PNG: " + reason;
    return false;
  }
  // Too little data: refused here, before the decoder allocates the whole image for it.
  if (static_cast<std::uint64_t>(got) < need) {
    why = "unreadable PNG: the image data holds fewer than the " + size +
          " pixels the header declares";
    return false;
  }
  if (chunks.colour_type == 3 && chunks.palette_colours > 0) {
    const int index = index_past_palette(chunks, inflated);
    if (index >= 0) {
      why = "unreadable PNG: a pixel is colour " + std::to_string(index) + " of a palette of " +
            std::to_string(chunks.palette_colours);
      return false;
    }
  }
  return true;
}

// The size the header declares, as the chunk walk read it: refused before the decoder sees it.
bool check_declared_size(const PngChunks& chunks, std::string& why) {
  if (chunks.width == 0 || chunks.height == 0) {
    why = "unreadable PNG: the header declares an image of " + std::to_string(chunks.width) + "x" +
          std::to_string(chunks.height) + " pixels";
    return false;
  }
  if (chunks.width > kMaxSide || chunks.height > kMaxSide) {
    why = "image is " + std::to_string(chunks.width) + "x" + std::to_string(chunks.height) +
          ", beyond 4096x4096";
    return false;
  }
  return true;
}

}  // namespace

bool decode_png(std::span<const std::uint8_t> bytes, engine::Image& out, std::string& why) {
  if (bytes.size() < sizeof kPngSignature ||
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
    why = "not a PNG image";
    return false;
  }
  PngChunks chunks;
  if (!walk_png_chunks(bytes, chunks, why))
    return false;
  if (!chunks.cleaned.empty())
    bytes = chunks.cleaned;
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    why = "file too large";
    return false;
  }
  if (chunks.header && !check_declared_size(chunks, why))
    return false;
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  clear_decoder_reason();
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) {
    // The decoder's reason is then that of trying every format it has, PNG the only one.
    why = chunks.header ? "unreadable PNG: " + decoder_reason()
                        : "unreadable PNG: it does not start with its header (IHDR, 13 bytes)";
    return false;
  }
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    why = "image is " + std::to_string(w) + "x" + std::to_string(h) + ", beyond 4096x4096";
    return false;
  }
  if (!check_image_data(chunks, w, h, why))
    return false;
  clear_decoder_reason();
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4);
  if (pixels == nullptr) {
    why = "unreadable PNG: " + decoder_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace content
