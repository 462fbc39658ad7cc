#pragma once
// WAV files made byte by byte, for the loader's and the mixer's refusals: a format chunk of any
// fields, chunks before and after it, and a RIFF size that may say less than the file holds.

#include <cstdint>
#include <string>

namespace wav_bytes {

inline std::string le16(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string le32(std::uint32_t v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}
inline std::string chunk(const std::string& id, const std::string& body) {
  std::string c = id + le32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2 != 0)
    c += '\0';
  return c;
}

// A format chunk's body: PCM (tag 1) or float (3) with block alignment and byte rate to match.
inline std::string fmt(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                       std::uint32_t bits) {
  const std::uint32_t align = channels * (bits / 8);
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The same as WAVE_FORMAT_EXTENSIBLE, its sub-format `tag` with the standard GUID, or `tail` in
// place of the GUID's last 14 bytes; `ext` is the extension's size as the chunk gives it.
inline std::string fmt_extensible(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                                  std::uint32_t bits, std::uint32_t ext = 22,
                                  const std::string& tail = std::string(
                                      "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71",
                                      14)) {
  std::string f = fmt(0xFFFE, channels, rate, bits);
  return f + le16(ext) + le16(bits) + le32(0) + le16(tag) + tail;
}

// An IMA ADPCM format chunk's body: `align` bytes a block, with as many samples a block as
// that holds.
inline std::string fmt_ima(std::uint32_t channels, std::uint32_t rate, std::uint32_t align) {
  const std::uint32_t per_block = 1 + (align - 4 * channels) * 2 / channels;
  return le16(0x11) + le16(channels) + le32(rate) + le32(rate * align / per_block) + le16(align) +
         le16(4) + le16(2) + le16(per_block);
}

// RIFF, its size (the rest of the file unless given), WAVE, then `chunks` as they are.
inline std::string riff(const std::string& chunks, std::int64_t riff_size = -1) {
  const auto size = static_cast<std::uint32_t>(
      riff_size >= 0 ? riff_size : static_cast<std::int64_t>(4 + chunks.size()));
  return "RIFF" + le32(size) + "WAVE" + chunks;
}

// The common case: one format chunk and `data` as the samples.
inline std::string wav(const std::string& fmt_body, const std::string& data) {
  return riff(chunk("fmt ", fmt_body) + chunk("data", data));
}

}  // namespace wav_bytes
