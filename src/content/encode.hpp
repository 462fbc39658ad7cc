#pragma once
// A picture as the bytes of a PNG file (written by the caller, which reports every failed write).

#include <string>

#include "engine/resources.hpp"

namespace content {

bool encode_png(const engine::Image& image, std::string& bytes, std::string& error);

}  // namespace content
