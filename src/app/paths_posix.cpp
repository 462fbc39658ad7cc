/*
 * Names pass through byte for byte: POSIX paths are plain bytes, so nothing is converted or
 * checked for UTF-8.
 */
#include "app/paths.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path path_of(const std::string& utf8) {
  return fs::path(utf8);
}

std::string utf8_of(const fs::path& path) {
  return path.string();
}

bool names_a_folder(const std::string& name) {
  return name.find('/') != std::string::npos;
}

char path_list_separator() {
  return ':';
}

}  // namespace app
