#include "app/best_time.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "app/files.hpp"
#include "app/trace.hpp"
#include "app/user_files.hpp"
#include "content/message.hpp"
#include "content/names.hpp"
#include "engine/engine.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// Longer than a person plays; anything beyond is not a time this game wrote.
constexpr double kMaxSeconds = 1e9;

constexpr std::string_view kHeader =
    "# Driftmark's best times: a line per game data, the FNV-1a hash of its game.json and the\n"
    "# longest time survived in it, in seconds. Written by the game; a line it cannot read is\n"
    "# left out the next time it writes a best.\n";

std::optional<BestEntry> parse_line(std::string_view line, std::string& why) {
  const std::size_t gap = line.find_first_of(" \t");
  const std::string_view hash = line.substr(0, gap);
  std::string_view rest = gap == std::string_view::npos ? std::string_view() : line.substr(gap);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
    rest.remove_suffix(1);
  BestEntry e;
  if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdefABCDEF") != hash.npos ||
      std::from_chars(hash.data(), hash.data() + hash.size(), e.data, 16).ptr !=
          hash.data() + hash.size()) {
    why = "not a hash of 16 hexadecimal digits: " + content::quote(hash);
    return std::nullopt;
  }
  if (!read_number(rest, e.seconds) || !std::isfinite(e.seconds) || e.seconds < 0 ||
      e.seconds > kMaxSeconds) {
    why = "not a time in seconds: " + content::quote(rest);
    return std::nullopt;
  }
  return e;
}

}  // namespace

bool parse_best_times(std::string_view text, std::vector<BestEntry>& entries, std::string& error) {
  entries.clear();
  // Some editors begin a UTF-8 file with a byte-order mark: it is not part of the first line.
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  bool ok = true;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == line.npos || line[first] == '#')
      continue;
    std::string why;
    const std::optional<BestEntry> e = parse_line(line.substr(first), why);
    if (!e) {
      if (ok)
        error = "line " + std::to_string(number) + ": " + why;
      ok = false;
      continue;
    }
    auto same = std::find_if(entries.begin(), entries.end(),
                             [&](const BestEntry& x) { return x.data == e->data; });
    if (same == entries.end())
      entries.push_back(*e);
    else
      same->seconds = std::max(same->seconds, e->seconds);
  }
  return ok;
}

std::string best_times_text(const std::vector<BestEntry>& entries) {
  std::string out(kHeader);
  for (const BestEntry& e : entries) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(e.data));
    out += hash;
    out += ' ';
    append_number(out, e.seconds);
    out += '\n';
  }
  return out;
}

std::uint64_t game_data_hash(std::string_view game_json) {
  return fnv1a64(game_json);
}

BestTime::BestTime(fs::path file, std::uint64_t data, std::string& warning)
    : file_(std::move(file)), data_(data) {
  warning.clear();
  std::error_code ec;
  if (fs::status(file_, ec).type() == fs::file_type::not_found)
    return;
  std::string text, error;
  const std::string name = utf8_of(file_);
  if (!read_input_file(name, kMaxBestTimesBytes, text, error)) {
    warning = error + "; the best time starts afresh";
    return;
  }
  if (!parse_best_times(text, entries_, error))
    warning = content::shown_path(name) + ": " + error + "; that line is left out";
  for (const BestEntry& e : entries_)
    if (e.data == data_)
      best_ = e.seconds;
}

void BestTime::run_ended(double seconds, std::string& warning) {
  warning.clear();
  if (best_ && seconds <= *best_)
    return;
  best_ = seconds;
  if (file_.empty())
    return;
  auto mine = std::find_if(entries_.begin(), entries_.end(),
                           [this](const BestEntry& e) { return e.data == data_; });
  if (mine == entries_.end())
    entries_.push_back({data_, seconds});
  else
    mine->seconds = seconds;
  std::error_code ec;
  if (file_.has_parent_path())
    fs::create_directories(file_.parent_path(), ec);
  std::string error;
  if (!write_whole_file(utf8_of(file_), best_times_text(entries_), error)) {
    warning = error + "; best times are not kept this time";
    file_.clear();
    return;
  }
  user_file_written();
}

std::optional<double> RunClock::frame_ended(const engine::Engine& e) {
  // The controller's "time" is looked up by name once for a table, not at every frame.
  if (table_ != &e.table()) {
    table_ = &e.table();
    time_.clear();
    for (const engine::VarField& f : (*table_)[static_cast<std::size_t>(content::obj_control)].vars)
      if (f.name == "time")
        time_.push_back(f.get);
  }
  if (!time_.empty()) {
    for (const engine::Instance* i : e.instances_of(content::obj_control)) {
      if (i->destroyed)
        continue;
      for (const auto get : time_)
        seconds_ = std::max(seconds_, get(*i));
      running_ = true;
    }
  }
  if (e.change() == engine::Change::none || !running_)
    return std::nullopt;
  const double ended = seconds_;
  seconds_ = 0;
  running_ = false;
  return ended;
}

std::optional<double> RunClock::unfinished() const {
  if (!running_)
    return std::nullopt;
  return seconds_;
}

}  // namespace app
