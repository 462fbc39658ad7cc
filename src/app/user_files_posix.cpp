// The player's folders on Linux and the like (and on the web, whose home folder the page keeps in
// the browser's storage): the XDG base directories.

#include <cstdlib>

#include "app/user_files.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// An environment variable that names an absolute path; relative ones are ignored, as the XDG
// base directories ask.
std::optional<fs::path> absolute_from_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0)
    return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute())
    return std::nullopt;
  return p;
}

}  // namespace

std::optional<fs::path> user_folder(UserFolder which) {
  const bool config = which == UserFolder::config;
  if (auto base = absolute_from_env(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME"))
    return *base / "driftmark";
  if (auto home = absolute_from_env("HOME"))
    return config ? *home / ".config" / "driftmark" : *home / ".local" / "share" / "driftmark";
  return std::nullopt;
}

}  // namespace app
