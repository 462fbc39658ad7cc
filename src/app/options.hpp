#pragma once
// The command line.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.hpp"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace app {

struct Options {
  std::string data_dir;  // empty: the data directory beside the executable
  bool headless = false;
  bool vsync = false;  // presents wait for the display's blank, which may pace the steps
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> seed;
  std::string input_file;
  std::string trace_file;
  std::string record_file;      // the run's seed and keys, written as an input script at the end
  std::string replay_file;      // an input script played back (like --input, its seed included)
  std::string screenshot_file;  // the last frame drawn, written as PNG at the end
  // The run's code (run_code.hpp): written at every run's end and at the game's end; as a link
  // to share_page when one is given (or set).
  std::string share_file;
  std::string share_page;
  std::string share_best_file;  // the best run's code kept for this data, written and done
  // A run raced: its figure drawn translucent from its code (a code, a link or a file of one),
  // or with ghost_best (the setting ghost = "best"), the best run kept for this data.
  std::string ghost;
  bool ghost_best = false;
  // The window and the sound (a headless run has neither, and ignores them).
  bool fullscreen = false;    // start in full screen; P still toggles
  std::optional<int> volume;  // percent, music and effects together (default 100)
  bool mute = false;
  std::optional<int> scale;  // the window this many times the room (default 2)
  // The best time: kept in the user's data folder for play in the window, in this file when one
  // is named (headless runs too), nowhere with no_save.
  std::string best_file;
  bool no_save = false;
  // The settings: read from the user's config folder for a game in a window, from this file
  // when one is named (headless runs too), not at all with no_settings.
  std::string settings_file;
  bool no_settings = false;
  // From the settings file only. Its full screen counts where no script or recording says how
  // the window starts.
  bool fullscreen_setting = false;
  bool pause_on_focus_loss = false;
  std::vector<Binding> bindings;
};

// What the settings file sets, where the command line left it open. The command line's switches
// only turn things on: --mute and --vsync win over a setting of false, and a setting of true still
// counts without them; full screen is kept apart, for a script's window mode wins over it.
void apply_settings(const Settings& settings, Options& options);

enum class ParseOutcome { run, exit_ok, exit_error };

// Parses argv. Help and version text go to `out`; a bad option gives one line in `error`.
ParseOutcome parse_options(int argc, const char* const* argv, Options& options, std::string& out,
                           std::string& error);

// A whole number written in decimal digits only (no sign, no spaces), from `min` to `max`;
// nothing for anything else, a number beyond 64 bits included.
std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t min,
                                                std::uint64_t max);

// Adds an option that takes a whole number from `min` to `max` and hands it to `store`. Any other
// value stops parsing with one short line that says what is wanted: "--frames: a whole number
// from 1 to 18446744073709551615, not '0'". Every numeric option of the command line is one.
CLI::Option* add_whole_number(CLI::App& cli, const std::string& name, std::uint64_t min,
                              std::uint64_t max, const std::string& help,
                              std::function<void(std::uint64_t)> store);

inline constexpr std::uint64_t kMaxWhole = std::numeric_limits<std::uint64_t>::max();
// The largest window scale asked for; the screen usually holds fewer.
inline constexpr std::uint64_t kMaxScale = 16;

}  // namespace app
