/*
 * Encodes an RGBA picture as PNG in memory with stb_image_write, whose functions stay private to
 * this source file.
 */
#include "content/encode.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace content {

bool encode_png(const engine::Image& image, std::string& bytes, std::string& error) {
  // stb gets only a bare pointer, so the buffer must match exactly: 2x3 pixels need 24 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    error = "no picture to write";
    return false;
  }
  bytes.clear();
  // Captures nothing, so it converts to stb's plain function pointer; the string arrives through
  // context.
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
  };
  if (stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(),
                             image.width * 4) == 0) {
    error = "cannot be encoded as PNG";
    return false;
  }
  return true;
}

}  // namespace content
