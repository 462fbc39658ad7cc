// Arbitrary bytes into the image and sound decoders and the pad mappings' reader. Each must answer
// yes or no, never crash, hang or read outside the bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "content/decode.hpp"
#include "content/pad_mappings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::string why;
  engine::Image image;
  if (content::decode_png(bytes, image, why)) {
    // A decoded image holds exactly its pixels.
    if (image.width < 1 || image.height < 1 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
      __builtin_trap();
  } else if (why.empty() || why.back() == ' ' || why.back() == ':') {
    __builtin_trap();  // a refusal always says why, in words
  }
  std::int64_t length_ns = -1;
  why.clear();
  if (content::inspect_sound(bytes, length_ns, why)) {
    if (length_ns < 0)
      __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();
  }
  // The pad mappings handed to SDL: this system's lines, at most the cap, each a line.
  content::PadMappings mappings;
  why.clear();
  if (content::pad_mappings_for(std::string_view(reinterpret_cast<const char*>(data), size),
                                "Linux", mappings, why)) {
    if (mappings.count > content::kMaxPadMappings ||
        static_cast<std::size_t>(std::count(mappings.text.begin(), mappings.text.end(), '\n')) !=
            mappings.count)
      __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();
  }
  return 0;
}
