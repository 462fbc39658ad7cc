#pragma once
// The input-script format (--input, --record, --replay), read and written here and nowhere else:
// an optional first line "seed N", an optional line "fullscreen on|off" (how the window starts),
// then one key event a line, "FRAME down|up|tap KEY", in frame order; '#' starts a comment. A
// recording has both first lines, adds "# check FRAME HASH" lines (the state of that frame, see
// frame_hash in trace.hpp) and ends with the closing line "# recorded N frames".

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/inlining.hpp"
#include "engine/keyboard.hpp"
#include "engine/platform.hpp"

namespace app {

// One key event before the sampling of `frame` (counted from 1, like the trace): the key goes
// down, up, or down and up.
struct KeyEvent {
  enum class Kind { down, up, tap };
  std::uint64_t frame = 1;
  Kind kind = Kind::down;
  int key = 0;

  bool operator==(const KeyEvent&) const = default;
};

// A recording's "# check FRAME HASH": the hash of the frame's state when it was recorded.
struct Check {
  std::uint64_t frame = 0;
  std::uint64_t hash = 0;
  int line = 0;  // where a script read it
};

struct Script {
  bool has_seed = false;
  std::uint64_t seed = 0;
  std::optional<bool> fullscreen;  // how the window starts, when the script says
  std::vector<KeyEvent> events;    // in frame order; the file's order within a frame
  std::vector<Check> checks;       // in frame order
  // A recording's closing "# recorded N frames", when it is the last line that is not blank.
  std::uint64_t recorded_frames = 0;
  // The first comment that starts with the word "check" but is not a check line as a recording
  // writes it, "line N: ..."; only a replay minds it.
  std::string bad_check;
};

// Parses an input script. On a malformed line returns false with `error` naming the line
// ("line 3: ..."). Comments are ignored except a recording's check lines and closing line.
bool parse_script(const std::string& text, Script& out, std::string& error);
// A recording as a replay needs it: its seed line and its closing line both there, so one cut
// short anywhere is refused instead of played as another run, and every check line exactly as
// the recorder writes it, of a recorded frame, each after the one before (a check that cannot be
// read would otherwise be skipped, and a replay that differs pass).
bool whole_recording(const Script& script, std::string& error);
// A key name as scripts write it: a letter, a digit, Space, Escape, Up, Down, Left, Right (any
// case), or a decimal virtual-key code of two or more digits. -1 when it is none of these.
int parse_key(const std::string& name);
// The name a script uses for a key code (the inverse of parse_key).
std::string key_name(int key);

// The script of a recorded run: "seed N", then the events in frame order. A down directly
// followed, for the same key and before the same frame, by its up is written as one
// "FRAME tap KEY", which the reader turns back into exactly that down and up. Each check is
// written as "# check FRAME HASH" (16 hexadecimal digits) after the events of its frame.
std::string to_script(std::uint64_t seed, const std::vector<KeyEvent>& events,
                      const std::vector<Check>& checks = {});
// The two halves of that: `events` (in frame order) as script lines, taps joined as above; one
// check line.
void append_events(std::string& out, const std::vector<KeyEvent>& events);
void append_check(std::string& out, const Check& check);
// A recording's first lines: "seed N" and "fullscreen on|off".
std::string recording_header(std::uint64_t seed, bool fullscreen);
// A recording's closing line, "# recorded N frames\n": what a replay needs to see at the end.
std::string closing_line(std::uint64_t frames);

// Keys from a script: each poll hands the keyboard the events due before that frame.
class ScriptInput final : public engine::Input {
 public:
  ScriptInput() = default;
  explicit ScriptInput(std::vector<KeyEvent> events) : events_(std::move(events)) {}
  void poll(std::uint64_t frame, engine::Keyboard& keyboard) override;

 private:
  // The events of `frame` and before, not yet given to the keyboard.
  DRIFTMARK_NOINLINE void take(std::uint64_t frame, engine::Keyboard& keyboard);

  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace app
