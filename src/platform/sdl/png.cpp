/*
 * Writes a picture to a PNG file through stb_image_write, reporting a bad buffer or a failed write
 * as text in `error`.
 */
#include "platform/sdl/png.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace platform::sdl {

bool write_png(const std::string& path, const engine::Image& image, std::string& error) {
  // The encoder trusts the sizes it is given: a 2 x 2 picture must hold exactly 16 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    error = path + ": no picture to write";
    return false;
  }
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                     image.width * 4) == 0) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace platform::sdl
