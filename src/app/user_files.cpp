#include "app/user_files.hpp"

#include <cstdlib>
#include <string>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

namespace app {

namespace fs = std::filesystem;

namespace {

// An environment variable that names an absolute path; relative ones are ignored, as the XDG
// base directories ask.
std::optional<fs::path> absolute_from_env(const char* name) {
#if defined(_WIN32)
  // The wide form: a user name outside the code page still gives the right folder.
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const wchar_t* v = _wgetenv(wide.c_str());
#else
  const char* v = std::getenv(name);
#endif
  if (v == nullptr || *v == 0)
    return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute())
    return std::nullopt;
  return p;
}

#if defined(__EMSCRIPTEN__)
EM_JS(void, page_user_file_written, (), {
  if (Module.driftmarkSaved)
    Module.driftmarkSaved();
});
#endif

}  // namespace

void user_file_written() {
#if defined(__EMSCRIPTEN__)
  page_user_file_written();
#endif
}

std::optional<fs::path> user_folder(UserFolder which) {
#if defined(_WIN32)
  (void)which;
  if (auto appdata = absolute_from_env("APPDATA"))
    return *appdata / "Driftmark";
  return std::nullopt;
#else
  const bool config = which == UserFolder::config;
  if (auto base = absolute_from_env(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME"))
    return *base / "driftmark";
  if (auto home = absolute_from_env("HOME"))
    return config ? *home / ".config" / "driftmark" : *home / ".local" / "share" / "driftmark";
  return std::nullopt;
#endif
}

}  // namespace app
