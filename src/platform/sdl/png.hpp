#pragma once
// Writing a picture as PNG.

#include <string>

#include "engine/resources.hpp"

namespace platform::sdl {

bool write_png(const std::string& path, const engine::Image& image, std::string& error);

}  // namespace platform::sdl
