// Arbitrary bytes into the reader of input scripts and recordings. It must read them or refuse
// them with one short line; any crash, hang or runaway allocation is a fault. A recording it
// reads as whole has checks a replay can use, and they survive being written out again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "record/input_script.hpp"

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
  if (!app::whole_recording(script, error)) {
    if (error.empty() || error.find('\n') != std::string::npos || error.size() > 400)
      std::abort();
    return 0;
  }
  // A whole recording's checks are of its frames, one after another; written out again by the
  // recorder's own writer they read back as they were.
  std::string again = app::recording_header(script.seed, script.fullscreen.value_or(false));
  for (std::size_t i = 0; i < script.checks.size(); ++i) {
    const app::Check& c = script.checks[i];
    if (c.frame < 1 || c.frame > script.recorded_frames ||
        (i > 0 && c.frame <= script.checks[i - 1].frame))
      std::abort();
    app::append_check(again, c);
  }
  again += app::closing_line(script.recorded_frames);
  app::Script back;
  if (!app::parse_script(again, back, error) || !app::whole_recording(back, error) ||
      back.checks.size() != script.checks.size() || back.recorded_frames != script.recorded_frames)
    std::abort();
  for (std::size_t i = 0; i < back.checks.size(); ++i) {
    if (back.checks[i].frame != script.checks[i].frame ||
        back.checks[i].hash != script.checks[i].hash)
      std::abort();
  }
  return 0;
}
