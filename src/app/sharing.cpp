/*
 * Turns runs into text codes and back for the command line, and keeps the best one. share_best,
 * ghost_run and read_replay each answer one option by themselves, while a Sharing object follows a
 * live game. Its open comes before the game, input then creates the recorder that the later calls
 * depend on, run_ended rewrites the files as runs end, and finish sends the last code through the
 * output that open prepared. The best-runs file links the two sides: run_ended writes it, and
 * kept_best_run looks a game data's hash up in it.
 */
#include "app/sharing.hpp"

#include <cstdio>
#include <system_error>
#include <vector>

#include "app/best_time.hpp"
#include "app/paths.hpp"
#include "app/user_files.hpp"
#include "content/message.hpp"
#include "engine/real.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// A file of best runs larger than this is not read: some hundred game data's codes.
constexpr std::uintmax_t kMaxBestRunsBytes = 16u << 20;

// The result is a view into the caller's characters, so it must not outlive them. Text of nothing
// but blanks gives an empty view.
std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  // Both positions are inclusive, hence the + 1: in "  ab\n" they are 2 and 3, a length of 2.
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A code or a link rather than an input script: "run=" in it, or digits and a dot first and
// nothing but base64url after.
bool looks_like_code(std::string_view s) {
  s = trimmed(s);
  if (s.find("run=") != std::string_view::npos)
    return true;
  const std::size_t dot = s.find('.');
  // A dot at 0 is refused because the digits test would pass on the empty text before it, making
  // ".abc" a code.
  return dot != 0 && dot != std::string_view::npos &&
         s.substr(0, dot).find_first_not_of("0123456789") == std::string_view::npos &&
         s.substr(dot + 1).find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
             "0123456789-_") == std::string_view::npos;
}

// The lines of a best-runs file, as (data, code).
std::vector<std::pair<std::uint64_t, std::string>> best_runs_of(const fs::path& file) {
  std::vector<std::pair<std::uint64_t, std::string>> lines;
  std::string text, error;
  std::error_code ec;
  if (!fs::exists(file, ec) || !read_input_file(utf8_of(file), kMaxBestRunsBytes, text, error))
    return lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline gives npos, which min turns into the text's size; start then
    // lands past the end and the loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    const std::size_t space = line.find(' ');
    // The first space must be at index 16, right after a full hash. A line with no space fails the
    // same test, as npos is not 16.
    if (line.empty() || line[0] == '#' || space != 16)
      continue;
    std::uint64_t data = 0;
    if (std::sscanf(std::string(line.substr(0, 16)).c_str(), "%16llx",
                    reinterpret_cast<unsigned long long*>(&data)) != 1)
      continue;
    lines.emplace_back(data, std::string(trimmed(line.substr(space))));
  }
  return lines;
}

// Padded with zeros to the 16 columns that best_runs_of insists on: 255 becomes
// "00000000000000ff". The 17th char holds the terminator.
std::string hex16(std::uint64_t v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

}  // namespace

fs::path best_runs_file(const fs::path& best_times_file) {
  return best_times_file.parent_path() / "best-runs.txt";
}

// The first line with this hash wins, so run_ended must leave only one line per hash.
std::optional<std::string> kept_best_run(const fs::path& file, std::uint64_t data) {
  for (const auto& [d, code] : best_runs_of(file))
    if (d == data)
      return code;
  return std::nullopt;
}

std::uint64_t data_hash_of(const fs::path& data_dir) {
  std::string json, error;
  if (!read_input_file(utf8_of(data_dir / "game.json"), 64u << 20, json, error))
    return 0;
  return game_data_hash(json);
}

// The output is opened only once a code is found, so having none leaves an existing file
// untouched. Open, write and commit stop at the first failure, whose error is the one printed.
int share_best(const Options& opt, const fs::path& best_times_file, const fs::path& data_dir) {
  std::optional<std::string> code;
  if (!best_times_file.empty())
    code = kept_best_run(best_runs_file(best_times_file), data_hash_of(data_dir));
  if (!code) {
    std::fprintf(stderr, "driftmark: --share-best: no best run is kept for this game data%s\n",
                 best_times_file.empty() ? " (--no-save, or no folder to keep it in)" : "");
    return kExitCodeUnreadable;
  }
  const std::string text =
      (opt.share_page.empty() ? *code : runs::link(opt.share_page, *code)) + "\n";
  OutputFile out;
  std::string error;
  if ((opt.share_best_file == "-" ? out.open_standard_output(error)
                                  : out.open(opt.share_best_file, error)) &&
      out.write(text, error) && out.commit(error))
    return 0;
  std::fprintf(stderr, "driftmark: %s\n", error.c_str());
  return kExitCodeUnreadable;
}

// An empty result means the game may go on, with or without a run in `out`; a value is the status
// to exit with. The option's text is taken as the code itself unless it names a regular file,
// whose contents then replace it.
std::optional<int> ghost_run(const Options& opt, const fs::path& best_times_file,
                             std::uint64_t data_hash, std::optional<runs::RunCode>& out,
                             std::string& error) {
  out.reset();
  std::string text;
  if (!opt.ghost.empty()) {
    std::error_code ec;
    text = opt.ghost;
    if (fs::is_regular_file(path_of(opt.ghost), ec) &&
        !read_input_file(opt.ghost, kMaxScriptBytes, text, error))
      return kExitCodeUnreadable;
  } else if (opt.ghost_best && !best_times_file.empty()) {
    text = kept_best_run(best_runs_file(best_times_file), data_hash).value_or("");
    if (text.empty())
      return std::nullopt;  // no best run yet: nothing to race
  } else {
    return std::nullopt;
  }
  runs::RunCode code;
  if (!runs::decode(text, code, error)) {
    error = "--ghost: " + error;
    return kExitCodeUnreadable;
  }
  // The code carries the hash of the data it was played on, so this can be checked only after
  // decoding.
  if (code.data_hash != data_hash) {
    error = "--ghost: the run is of another game data";
    return kExitCodeUnreadable;
  }
  out = std::move(code);
  return std::nullopt;
}

// An existing file is tried first, so a file whose name resembles a code is still read as a file.
std::optional<int> read_replay(const std::string& argument, ReplayInput& out, std::string& error) {
  std::string text = argument;
  std::error_code ec;
  const bool file = fs::is_regular_file(path_of(argument), ec);
  if (file && !read_input_file(argument, kMaxScriptBytes, text, error))
    return kExitCodeUnreadable;
  if (!file && !looks_like_code(argument)) {
    // Not a code: the file it names, which read_input_file says why it cannot read.
    read_input_file(argument, kMaxScriptBytes, text, error);
    return kExitCodeUnreadable;
  }
  // An argument that names no file has already passed looks_like_code, so only a file's text can
  // go on to parse_script.
  if (looks_like_code(text) || !file) {
    runs::RunCode code;
    if (!runs::decode(text, code, error)) {
      error = "Not verified: " + error;
      return kExitCodeUnreadable;
    }
    // The script takes copies of the fields before the code is moved, since `out` keeps both. A
    // recording read below does not set out.code.
    out.script.has_seed = true;
    out.script.seed = code.seed;
    out.script.fullscreen = code.fullscreen;
    out.script.events = code.events;
    out.script.recorded_frames = code.frames;
    out.code = std::move(code);
    return std::nullopt;
  }
  if (!parse_script(text, out.script, error) || !whole_recording(out.script, error)) {
    error = content::shown_path(argument) + ": " + error;
    return kExitCodeUnreadable;
  }
  return std::nullopt;
}

// With no share file nothing is opened, and finish tests the same condition, so it never writes to
// an unopened output.
bool Sharing::open(std::string& error) {
  if (share_file_.empty())
    return true;
  return share_file_ == "-" ? out_.open_standard_output(error) : out_.open(share_file_, error);
}

// Until this is called live_ is null, and frame_end and run_ended do nothing. A kept code that
// does not decode leaves kept_best_ empty, so the next run that ends replaces it.
engine::Input& Sharing::input(engine::Input& keys, std::uint64_t seed, bool fullscreen,
                              std::uint64_t data_hash) {
  data_hash_ = data_hash;
  if (!best_runs_.empty()) {
    runs::RunCode kept;
    std::string ignored;
    if (const auto code = kept_best_run(best_runs_, data_hash);
        code && runs::decode(*code, kept, ignored))
      kept_best_ = kept.best;
  }
  live_ = std::make_unique<runs::LiveRun>(keys, seed, fullscreen, data_hash);
  return live_->input();
}

void Sharing::frame_end(const engine::Engine& e, bool closed) {
  if (live_)
    live_->frame_end(e, closed);
}

std::string Sharing::text() const {
  runs::RunCode code;
  if (!live_ || !live_->code(code))
    return {};
  const std::string text = runs::encode(code);
  return (page_.empty() ? text : runs::link(page_, text)) + "\n";
}

// Does nothing while there is no code to give. Otherwise the share file comes first, then the best
// run.
void Sharing::run_ended(std::string& warning) {
  warning.clear();
  if (!live_)
    return;
  const std::string text = this->text();
  if (text.empty())
    return;
  // A file is rewritten whole at every run's end; standard output, a pipe or a device gets the
  // code once, at the game's end.
  if (!share_file_.empty() && share_file_ != "-" && !out_.in_place() &&
      !write_whole_file(share_file_, text, warning))
    return;
  // A larger value is better and a tie keeps the old run: with 41.5 kept, 41.5 returns here and
  // 41.6 is written.
  if (best_runs_.empty() || (kept_best_ && live_->best() <= *kept_best_))
    return;
  // The file is read again and rewritten whole, so the lines of other game data survive. This
  // data's old line is dropped first, or kept_best_run would go on finding it.
  auto lines = best_runs_of(best_runs_);
  std::erase_if(lines, [this](const auto& l) { return l.first == data_hash_; });
  std::string file = "# Driftmark's best runs: the game data's hash and the code of its best run\n";
  for (const auto& [data, code] : lines)
    file += hex16(data) + " " + code + "\n";
  runs::RunCode code;
  // The result needs no check: text() above was not empty, so a code is available.
  live_->code(code);
  file += hex16(data_hash_) + " " + runs::encode(code) + "\n";
  std::error_code ec;
  if (best_runs_.has_parent_path())
    fs::create_directories(best_runs_.parent_path(), ec);
  if (!write_whole_file(utf8_of(best_runs_), file, warning)) {
    warning += "; the best run is not kept this time";
    // Clearing the path stops all further attempts, so a file that cannot be written is warned
    // about once and not at every run's end.
    best_runs_.clear();
    return;
  }
  // Set only after the write succeeds, so that it matches what the file holds.
  kept_best_ = live_->best();
  user_file_written();
}

bool Sharing::finish(std::string& error) {
  if (share_file_.empty())
    return true;
  return out_.write(text(), error) && out_.commit(error);
}

// rfind from position 0 can match only at the start of the reason. A replay that was stopped
// therefore prints "Not verified" but still exits with 0.
int report_verdict(const runs::Verdict& v) {
  if (v.verified) {
    std::printf("Verified: best time %s, %llu frames\n", engine::real_to_string(v.best).c_str(),
                static_cast<unsigned long long>(v.frames));
    std::fflush(stdout);
    return 0;
  }
  std::fprintf(stderr, "driftmark: Not verified: %s\n", v.reason.c_str());
  // A replay stopped before its end (--frames, the close button, a signal) proved nothing either
  // way.
  return v.reason.rfind("stopped at", 0) == 0 ? 0 : kExitNotVerified;
}

}  // namespace app
