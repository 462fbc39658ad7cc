// WAV files, walked as SDL's loader walks them.

#include <cstring>
#include <string>

#include "content/decode.hpp"

namespace content {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// What the mixer asks SDL for (platform/sdl/mixer.cpp): 44,100 frames a second of two 16-bit
// samples. A sound is converted to it once, as the mixer opens, and kept so.
constexpr std::uint64_t kMixerRate = 44100;
constexpr std::uint64_t kMixerChannels = 2;
// The most a sound may take there.
constexpr std::uint64_t kMaxMixerBytes = 64u << 20;

// SDL's loader ends its chunk walk after this many chunks, refusing the file.
constexpr int kMaxWavChunks = 10000;

// The extensible format's sub-format: the format tag, then the same twelve bytes for each.
constexpr std::uint8_t kWavGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The bytes SDL allocates to convert `frames` frames to the mixer's format, which the mixer then
// keeps as the sound: the samples as SDL's loader gives them (24 bits widened to 32), times
// SDL's factor for converting through 32-bit floats, into more channels, up to a higher rate
// (rounded up to a whole factor), and twice that for the resampler's scratch. A sound already in
// the mixer's format is kept as it is.
std::uint64_t mixer_bytes(bool is_float, std::uint64_t channels, std::uint64_t rate,
                          std::uint64_t bits, std::uint64_t frames) {
  const std::uint64_t sample_bits = bits == 24 ? 32 : bits;
  const std::uint64_t loaded = frames * channels * (sample_bits / 8);
  if (!is_float && bits == 16 && channels == kMixerChannels && rate == kMixerRate)
    return loaded;
  std::uint64_t mult = is_float || sample_bits == 32 ? 1 : 32 / sample_bits;
  if (channels < kMixerChannels)
    mult = (mult * kMixerChannels + channels - 1) / channels;
  if (rate != kMixerRate) {
    if (rate < kMixerRate)
      mult *= (kMixerRate + rate - 1) / rate;
    mult *= 2;
  }
  return loaded * mult;
}

// What a format chunk says of the samples.
struct WavFormat {
  std::uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
  std::uint32_t rate = 0;
};

// The first format chunk, `size` bytes from `body`.
bool read_format(const std::uint8_t* body, std::uint64_t size, WavFormat& f, std::string& why) {
  if (size < 16) {
    why = "WAV format chunk too short";
    return false;
  }
  f.format = le16(body);
  f.channels = le16(body + 2);
  f.rate = le32(body + 4);
  f.block_align = le16(body + 12);
  f.bits = le16(body + 14);
  if (f.format == 0xFFFE) {  // extensible: the format is in the sub-format
    if (size < 40 || le16(body + 16) < 22) {
      why = "WAV extensible format chunk too short";
      return false;
    }
    f.format = std::memcmp(body + 26, kWavGuidTail, sizeof kWavGuidTail) == 0 ? le16(body + 24) : 0;
  }
  return true;
}

// The first data chunk, of `size` bytes in format `f`: samples the mixer takes, and their length.
bool measure_samples(const WavFormat& f, std::uint64_t size, std::int64_t& length_ns,
                     std::string& why) {
  const bool pcm = f.format == 1 && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool flt = f.format == 3 && f.bits == 32;
  // IMA ADPCM (the page's sounds): blocks of a 4-byte header for each channel, then 4 bits a
  // sample in groups of 4 bytes for each channel; SDL decodes it to 16-bit samples.
  const bool ima = f.format == 0x11 && f.bits == 4;
  if (!pcm && !flt && !ima) {
    why = "WAV samples are neither PCM, 32-bit float nor IMA ADPCM";
    return false;
  }
  const std::uint32_t header = 4u * f.channels;
  if (f.channels < 1 || f.channels > 8 || f.rate < 1000 || f.rate > 384000 ||
      (ima ? f.channels > 2 || f.block_align <= header || (f.block_align - header) % header != 0
           : f.block_align != f.channels * (f.bits / 8))) {
    why = "WAV format out of range";
    return false;
  }
  std::uint64_t frames = size / f.block_align;
  if (ima) {
    // The header's sample, then two a byte; a last block cut short holds what it has.
    const std::uint64_t per_block = 1 + (f.block_align - header) * 2 / f.channels;
    const std::uint64_t rest = size % f.block_align;
    frames = frames * per_block + (rest >= header ? 1 + (rest - header) * 2 / f.channels : 0);
  }
  const std::uint64_t mixed = mixer_bytes(flt, f.channels, f.rate, ima ? 16 : f.bits, frames);
  if (mixed > kMaxMixerBytes) {
    why = "WAV becomes " + std::to_string((mixed + (1u << 20) - 1) >> 20) +
          " MiB in the mixer (44,100 Hz stereo), more than 64 MiB: make it shorter, or " +
          "of 44,100 Hz";
    return false;
  }
  length_ns = static_cast<std::int64_t>(frames * 1'000'000'000ull / f.rate);
  return true;
}

}  // namespace

// The file is walked as SDL's loader walks it, so that what it refuses is refused here, in the
// loader, with its reason, headless too, and not as the mixer opens (where the game then plays
// silently): the chunks within the RIFF size only, the first format chunk and the first data
// chunk, at most 10,000 chunks, an extensible format by its whole sub-format.
bool inspect_wav(std::span<const std::uint8_t> bytes, std::int64_t& length_ns, std::string& why) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    why = "not a WAV file";
    return false;
  }
  // Without a RIFF size (zero), as far as 4 GiB.
  const std::uint64_t riff_size = le32(p + 4);
  const std::uint64_t riff_end = 8 + (riff_size == 0 ? 0xFFFFFFFFull : riff_size);
  bool have_fmt = false;
  WavFormat f;
  std::size_t pos = 12;
  int chunks = 0;
  while (pos + 8 <= n && pos < riff_end) {
    if (++chunks > kMaxWavChunks) {
      why = "WAV file has more than 10,000 chunks before its samples";
      return false;
    }
    const std::uint8_t* chunk = p + pos;
    const std::uint64_t size = le32(chunk + 4);
    const std::uint64_t body = pos + 8;
    if (body + size > n) {
      why = "WAV chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !have_fmt) {
      if (!read_format(p + body, size, f, why))
        return false;
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt) {
        why = "WAV data before its format chunk";
        return false;
      }
      return measure_samples(f, size, length_ns, why);
    }
    pos = static_cast<std::size_t>(body + size + (size & 1));  // chunks are padded to even sizes
  }
  why = have_fmt ? "WAV file has no sample data" : "WAV file has no format chunk";
  if (pos < n && pos >= riff_end)
    why += " within its RIFF size";
  return false;
}

}  // namespace content
