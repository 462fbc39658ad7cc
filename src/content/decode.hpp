#pragma once
// Decoding of the asset files the data file names. Each returns false with a short reason.

#include <cstdint>
#include <span>
#include <string>

#include "engine/resources.hpp"

namespace content {

// PNG only (the signature is checked first), decoded to RGBA. Images larger than 4096 pixels on a
// side are refused before any pixel is decoded.
bool decode_png(std::span<const std::uint8_t> bytes, engine::Image& out, std::string& why);

// RIFF WAVE with PCM (8, 16, 24 or 32 bits) or 32-bit float samples. Gives the length of one pass.
bool inspect_wav(std::span<const std::uint8_t> bytes, std::int64_t& length_ns, std::string& why);

// Ogg Vorbis: one logical stream of whole pages, up to 8 channels. Gives the length its last
// page's granule position says (the samples of one pass).
bool inspect_ogg_vorbis(std::span<const std::uint8_t> bytes, std::int64_t& length_ns,
                        std::string& why);

// A sound file as its bytes say it is ("OggS" first: Ogg Vorbis; otherwise WAV), whatever its
// name: the page's music is Ogg Vorbis under the desktop's name for the WAV.
bool inspect_sound(std::span<const std::uint8_t> bytes, std::int64_t& length_ns, std::string& why);

}  // namespace content
