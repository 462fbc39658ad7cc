#pragma once
// Runs as codes on the command line: --share writes the game's code (or its link), the best run
// is kept beside the best times, and --replay plays a code or a link as it plays a recording and
// says whether it verified.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/files.hpp"
#include "app/options.hpp"
#include "app/replay.hpp"
#include "engine/engine.hpp"
#include "record/input_script.hpp"
#include "runs/in_game.hpp"
#include "runs/run_code.hpp"

namespace app {

inline constexpr int kExitCodeUnreadable = 2;
inline constexpr int kExitNotVerified = 3;

// The best runs beside a file of best times: "best-runs.txt" in its folder, a line per game data,
// its hash in 16 hexadecimal digits and the code of its best run.
std::filesystem::path best_runs_file(const std::filesystem::path& best_times_file);
// The code kept for `data`, if any.
std::optional<std::string> kept_best_run(const std::filesystem::path& file, std::uint64_t data);

// fnv1a64 of the data directory's game.json (0 when it cannot be read).
std::uint64_t data_hash_of(const std::filesystem::path& data_dir);

// --share-best: the kept code of this data's best run (or its link) into the file the option
// names ("-": standard output). The exit status: 0, or 2 with one line when there is none.
int share_best(const Options& opt, const std::filesystem::path& best_times_file,
               const std::filesystem::path& data_dir);

// The run a game races, if any: --ghost's (a code, a link or a file of one), or with the setting
// ghost = "best" the best run kept beside `best_times_file`. Nothing, with one line in `warning`,
// when a kept run is of no use; a --ghost that cannot be read gives its exit status and `error`.
std::optional<int> ghost_run(const Options& opt, const std::filesystem::path& best_times_file,
                             std::uint64_t data_hash, std::optional<runs::RunCode>& out,
                             std::string& error);

// What --replay names: a recording (a file), or a code or link (a file holding one, or the
// argument itself). A code fills `script` with its seed, window mode and keys, and `code` with
// itself. On failure the one line to print and the exit status.
struct ReplayInput {
  Script script;
  std::optional<runs::RunCode> code;
};
std::optional<int> read_replay(const std::string& argument, ReplayInput& out, std::string& error);

// The game's code as it is played, where it goes and the best run kept.
class Sharing {
 public:
  // `share_file`: --share ("-": standard output), or empty; `page`: the link's page, or empty
  // for the code alone; `best_runs`: the file of best runs, or empty to keep none.
  Sharing(std::string share_file, std::string page, std::filesystem::path best_runs)
      : share_file_(std::move(share_file)),
        page_(std::move(page)),
        best_runs_(std::move(best_runs)) {}
  bool active() const { return !share_file_.empty() || !best_runs_.empty(); }
  // Before the game starts: the output is opened, so a path that cannot be written is found now.
  bool open(std::string& error);
  // The keys go through the code's recorder from here on.
  engine::Input& input(engine::Input& keys, std::uint64_t seed, bool fullscreen,
                       std::uint64_t data_hash);
  void frame_end(const engine::Engine& e, bool closed);
  // frame_end has something to do: a run is being shared.
  bool follows_frames() const { return live_ != nullptr; }
  // A run ended (a restart, the game's end): the --share file is rewritten whole with the code of
  // the game so far, and a new best run is kept. Problems are one line in `warning`.
  void run_ended(std::string& warning);
  void keep_no_best_run() { best_runs_.clear(); }
  // At the game's end: the code, whole, through the output opened first.
  bool finish(std::string& error);

 private:
  std::string text() const;

  std::string share_file_, page_;
  std::filesystem::path best_runs_;
  std::uint64_t data_hash_ = 0;
  std::optional<double> kept_best_;
  OutputFile out_;
  std::unique_ptr<runs::LiveRun> live_;
};

// The line a code's replay ends with: "Verified: best time T, N frames" on standard output, or
// "driftmark: Not verified: REASON" on standard error; the exit status.
int report_verdict(const runs::Verdict& v);

}  // namespace app
