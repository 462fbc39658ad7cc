#pragma once
// What the game tells on standard error: one line each, "driftmark: ...".

#include <cstdio>
#include <exception>
#include <string>

#include "content/message.hpp"

namespace app {

inline constexpr int kExitError = 2;
inline constexpr int kExitReplayDiffers = 3;

// A refusal: the game does not run. Returns its exit status.
inline int fail(const std::string& message) {
  std::fprintf(stderr, "driftmark: %s\n", message.c_str());
  return kExitError;
}

// Something the game can do without, told in one line; it plays on.
inline void warn(const std::string& message) {
  if (!message.empty())
    std::fprintf(stderr, "driftmark: %s\n", message.c_str());
}

// The player's files are the game's to do without: whatever goes wrong with them (a folder name
// that Windows' code page cannot spell, say) is one line, and the game plays on.
template <class F>
void playing_on(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    warn(std::string(what) + " left out (" + content::printable(e.what(), 200) + ")");
  }
}

}  // namespace app
