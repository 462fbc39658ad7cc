#pragma once
// The best time: the longest time survived, kept between runs for each game data. The file holds
// a line per game data, the FNV-1a hash of its game.json in 16 hexadecimal digits and the time in
// seconds (an edited room keeps a best of its own):
//
//   # Driftmark's best times: ...
//   3b2f0c6a9d1e4f57 12.350000000000007
//
// It is rewritten whole under a temporary name and renamed, so a crash never leaves half of it.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/names.hpp"
#include "engine/engine.hpp"
#include "engine/inlining.hpp"
#include "engine/object_table.hpp"

namespace app {

// A file of best times larger than this is not read.
inline constexpr std::uintmax_t kMaxBestTimesBytes = 1u << 20;

struct BestEntry {
  std::uint64_t data = 0;  // the hash of game.json
  double seconds = 0;
  bool operator==(const BestEntry&) const = default;
};

// Reads a file's text into `entries`, one per game data (the longest, when one is named twice).
// A bad line is skipped and the good ones kept; the first bad one is told in `error` ("line 3:
// ..."), and the result is false.
bool parse_best_times(std::string_view text, std::vector<BestEntry>& entries, std::string& error);
// The file's text for these entries.
std::string best_times_text(const std::vector<BestEntry>& entries);

// The hash a game data's best time is kept under: fnv1a64 of its game.json.
std::uint64_t game_data_hash(std::string_view game_json);

// One game data's best time, and the file it is kept in.
class BestTime {
 public:
  // Kept nowhere: the best of this session only.
  BestTime() = default;
  // Reads `file`; a file that is not there is no best yet. One that holds a bad line gives one
  // line in `warning` and counts for what could be read. One that cannot be read whole (not a
  // regular file, over the cap) or holds no line of best times at all (another file named by
  // mistake) gives one line too, and is never written: the best is this session's only.
  BestTime(std::filesystem::path file, std::uint64_t data, std::string& warning);

  std::optional<double> best() const { return best_; }
  // Whether the best is written to a file (false: this session's only).
  bool kept_in_file() const { return !file_.empty(); }
  // A run ended after `seconds`. A new best is written at once, with what another game wrote to
  // the file meanwhile merged in; a write that fails gives one line in `warning`, and the file is
  // not tried again this session.
  void run_ended(double seconds, std::string& warning);

 private:
  // Takes in the file's times as they are now, the longer of each game data's.
  void merge_file_now();

  std::filesystem::path file_;  // empty: kept nowhere
  std::uint64_t data_ = 0;
  std::vector<BestEntry> entries_;  // the file's, this data's included
  std::optional<double> best_;
};

// The runs of a game as its frames end: a run ends with a restart (after a touch, or R) and when
// the game ends; its time is the longest the controller counted in it, the time the HUD showed
// last.
class RunClock {
 public:
  // Called as each frame ends: the time of the run that ended in it, if one did. (Inline: the
  // frame's end is where it runs.)
  std::optional<double> frame_ended(const engine::Engine& e) {
    if (table_ != &e.table())
      look_up_time(e.table());
    const auto controllers = e.instances_of(content::obj_control);
    if (only_time_ != nullptr && controllers.size() == 1) {
      // The game's case, one field and one controller, without the loops' registers.
      if (!controllers[0]->destroyed) {
        seconds_ = std::max(seconds_, only_time_(*controllers[0]));
        running_ = true;
      }
    } else {
      read_times(controllers);
    }
    if (e.change() == engine::Change::none || !running_)
      return std::nullopt;
    return take_ended();
  }
  // The time of the run still in progress when the game stopped without ending it (--frames,
  // a signal), if it had begun.
  std::optional<double> unfinished() const;

 private:
  DRIFTMARK_NOINLINE void look_up_time(const engine::ObjectTable& table);
  DRIFTMARK_NOINLINE void read_times(std::span<const engine::Instance* const> controllers);
  DRIFTMARK_NOINLINE double take_ended();

  double seconds_ = 0;
  bool running_ = false;
  // The controller's "time" fields in the object table last seen.
  const engine::ObjectTable* table_ = nullptr;
  std::vector<double (*)(const engine::Instance&)> time_;
  double (*only_time_)(const engine::Instance&) = nullptr;  // time_'s one field, when it has one
};

}  // namespace app
