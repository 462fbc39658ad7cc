// Arbitrary bytes into the reader of input scripts and recordings. It must read them or refuse
// them with one short line; any crash, hang or runaway allocation is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/input_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  app::Script script;
  std::string error;
  if (!app::parse_script(text, script, error)) {
    // "line N: " and a few words around one token of at most 60 shown characters, each of up
    // to 4 bytes (an escape such as \xFF, or a UTF-8 character).
    if (error.empty() || error.find('\n') != std::string::npos || error.size() > 400)
      std::abort();
    return 0;
  }
  for (std::size_t i = 1; i < script.events.size(); ++i) {
    if (script.events[i].frame < script.events[i - 1].frame)
      std::abort();
  }
  for (std::size_t i = 1; i < script.checks.size(); ++i) {
    if (script.checks[i].frame < script.checks[i - 1].frame)
      std::abort();
  }
  // As a replay: whole, or refused with one line.
  if (!app::whole_recording(script, error) &&
      (error.empty() || error.find('\n') != std::string::npos))
    std::abort();
  return 0;
}
