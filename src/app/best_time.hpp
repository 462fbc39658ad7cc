#pragma once
// The best time: the longest time survived, kept between runs for each game data. The file holds
// a line per game data, the FNV-1a hash of its game.json in 16 hexadecimal digits and the time in
// seconds (an edited room keeps a best of its own):
//
//   # Driftmark's best times: ...
//   3b2f0c6a9d1e4f57 12.350000000000007
//
// It is rewritten whole under a temporary name and renamed, so a crash never leaves half of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace app
