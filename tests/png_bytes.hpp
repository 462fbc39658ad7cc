#pragma once
// PNG files made byte by byte, for the decoder's refusals: an RGBA or a palette image whose IDAT
// holds any zlib stream, and the streams that broke it (a reserved deflate block, a run of zeros
// longer than the image) or that hold given bytes.

#include <algorithm>
#include <cstdint>
#include <string>

namespace png_bytes {

inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

inline std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// An 8-bit RGBA image of w x h whose image data is `zlib`.
inline std::string rgba_png(std::uint32_t w, std::uint32_t h, const std::string& zlib) {
  const std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib) +
         chunk("IEND", "");
}

// A palette image of w x h with `bits` bits a pixel and a palette of `colours` colours (red
// 0, 1, 2, ... so that a pixel shows its index), whose image data is `zlib`; Adam7-interlaced
// when `interlaced`.
inline std::string palette_png(std::uint32_t w, std::uint32_t h, int bits, int colours,
                               const std::string& zlib, bool interlaced = false) {
  const std::string ihdr = be32(w) + be32(h) + static_cast<char>(bits) +
                           std::string("\x03\x00\x00", 3) + static_cast<char>(interlaced ? 1 : 0);
  std::string plte;
  for (int i = 0; i < colours; ++i)
    plte += std::string{static_cast<char>(i), '\0', '\0'};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("PLTE", plte) +
         chunk("IDAT", zlib) + chunk("IEND", "");
}

// A zlib stream that holds `data` as it is, in stored blocks.
inline std::string zlib_stored(const std::string& data) {
  std::string out("\x78\x01", 2);
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(data.size() - pos, 65535);
    const bool last = pos + n == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    out += data.substr(pos, n);
    pos += n;
  } while (pos < data.size());
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  return out + be32(b << 16 | a);
}

// Deflate's bits: fields from the lowest bit up, Huffman codes from their highest bit.
class Bits {
 public:
  void put(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i)
      bit((value >> i) & 1u);
  }
  void code(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
      bit((value >> i) & 1u);
  }
  std::string done() {
    if (used_ != 0)
      out_ += static_cast<char>(byte_);
    byte_ = 0;
    used_ = 0;
    return out_;
  }

 private:
  void bit(std::uint32_t b) {
    byte_ |= b << used_;
    if (++used_ == 8) {
      out_ += static_cast<char>(byte_);
      byte_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint32_t byte_ = 0;
  int used_ = 0;
};

// A zlib stream that inflates to `n` zero bytes (n >= 1) in one block of the fixed codes: a
// literal zero, then copies of 258 bytes from one byte back, 13 bits each, so a few hundred
// kilobytes inflate to a hundred megabytes.
inline std::string zlib_zeros(std::uint64_t n) {
  Bits b;
  b.put(1, 1);      // the last block
  b.put(1, 2);      // fixed codes
  b.code(0x30, 8);  // literal 0
  std::uint64_t left = n - 1;
  for (; left >= 258; left -= 258) {
    b.code(0xC5, 8);  // length 258 (symbol 285)
    b.code(0, 5);     // distance 1
  }
  for (; left > 0; --left)
    b.code(0x30, 8);
  b.code(0, 7);  // end of block
  const std::uint32_t adler = static_cast<std::uint32_t>(n % 65521u) << 16 | 1u;
  return std::string("\x78\x01", 2) + b.done() + be32(adler);
}

// A zlib stream whose one block is of the reserved type 3.
inline std::string zlib_reserved_block() {
  Bits b;
  b.put(1, 1);
  b.put(3, 2);
  return std::string("\x78\x01", 2) + b.done() + std::string(8, '\0');
}

}  // namespace png_bytes
