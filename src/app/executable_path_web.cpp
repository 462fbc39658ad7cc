// Where the web's program is: under node, which runs it on the machine's own files, its script
// (driftmark.js, with the data directory beside it); in a page nowhere, and the data preloaded as
// /data is found from the root, the current directory there.

#include <emscripten.h>

#include <string>

#include "app/process.hpp"

namespace {

// clang-format off
EM_JS(int, driftmark_script_path, (char* buf, int size), {
  var path = typeof __filename == 'string' ? __filename : "";
  stringToUTF8(path, buf, size);
  return lengthBytesUTF8(path);
});
// clang-format on

}  // namespace

namespace app {

std::filesystem::path executable_path(const char*) {
  std::string path(4096, '\0');
  const int n = driftmark_script_path(path.data(), static_cast<int>(path.size()));
  if (n <= 0 || n >= static_cast<int>(path.size()))
    return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace app
