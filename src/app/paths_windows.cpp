/*
 * Goes through char8_t strings in both directions, so that the path library takes the bytes as
 * UTF-8 and not in the system's code page.
 */
#include "app/paths.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path path_of(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

bool names_a_folder(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos;
}

char path_list_separator() {
  return ';';
}

}  // namespace app
