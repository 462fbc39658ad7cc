#include "app/best_time.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "app/files.hpp"
#include "app/user_files.hpp"
#include "content/message.hpp"
#include "record/trace.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// Longer than a person plays; anything beyond is not a time this game wrote.
constexpr double kMaxSeconds = 1e9;

constexpr std::string_view kHeader =
    "# Driftmark's best times: a line per game data, the FNV-1a hash of its game.json and the\n"
    "# longest time survived in it, in seconds. Written by the game; a line it cannot read is\n"
    "# left out the next time it writes a best.\n";

// Each game data's longest time of both.
void merge(std::vector<BestEntry>& into, const std::vector<BestEntry>& from) {
  for (const BestEntry& e : from) {
    auto same = std::find_if(into.begin(), into.end(),
                             [&](const BestEntry& x) { return x.data == e.data; });
    if (same == into.end())
      into.push_back(e);
    else
      same->seconds = std::max(same->seconds, e.seconds);
  }
}

std::optional<BestEntry> parse_line(std::string_view line, std::string& why) {
  const std::size_t gap = line.find_first_of(" \t");
  const std::string_view hash = line.substr(0, gap);
  std::string_view rest = gap == std::string_view::npos ? std::string_view() : line.substr(gap);
  // With no gap or nothing but blanks the search gives npos, and the min with the size turns that
  // into removing the whole view, not running past its end.
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
    rest.remove_suffix(1);
  BestEntry e;
  // Exactly 16 digits fill 64 bits, so the conversion cannot overflow.
  if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdefABCDEF") != hash.npos ||
      std::from_chars(hash.data(), hash.data() + hash.size(), e.data, 16).ptr !=
          hash.data() + hash.size()) {
    why = "not a hash of 16 hexadecimal digits: " + content::quote(hash);
    return std::nullopt;
  }
  // NaN would pass both range comparisons, so finiteness is tested on its own.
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
    merge(entries, {*e});
  }
  return ok;
}

std::string best_times_text(const std::vector<BestEntry>& entries) {
  std::string out(kHeader);
  for (const BestEntry& e : entries) {
    char hash[17];
    // Padded with zeros because parse_line refuses a shorter hash: 0x1f becomes 000000000000001f.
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

namespace {

constexpr std::string_view kKeptNowhere = "; it is left as it is, and no best time is kept in it";

}  // namespace

BestTime::BestTime(fs::path file, std::uint64_t data, std::string& warning)
    : file_(std::move(file)), data_(data) {
  warning.clear();
  std::error_code ec;
  if (fs::status(file_, ec).type() == fs::file_type::not_found)
    return;
  std::string text, error;
  const std::string name = utf8_of(file_);
  // What cannot be read whole (a pipe, a device, a file over the cap) is never written over.
  if (!read_input_file(name, kMaxBestTimesBytes, text, error)) {
    warning = error + std::string(kKeptNowhere);
    file_.clear();
    return;
  }
  if (!parse_best_times(text, entries_, error)) {
    // Not one line of best times: some other file (a recording, a game.json) named by mistake.
    if (entries_.empty()) {
      warning = content::shown_path(name) + ": not a file of best times (" + error + ")" +
                std::string(kKeptNowhere);
      file_.clear();
      return;
    }
    warning = content::shown_path(name) + ": " + error + "; that line is left out";
  }
  for (const BestEntry& e : entries_)
    if (e.data == data_)
      best_ = e.seconds;
}

void BestTime::merge_file_now() {
  std::string text, error;
  std::vector<BestEntry> now;
  std::error_code ec;
  if (fs::is_regular_file(file_, ec) &&
      read_input_file(utf8_of(file_), kMaxBestTimesBytes, text, error)) {
    parse_best_times(text, now, error);
    merge(entries_, now);
  }
}

void BestTime::run_ended(double seconds, std::string& warning) {
  warning.clear();
  if (best_ && seconds <= *best_)
    return;
  best_ = seconds;
  if (file_.empty())
    return;
  merge(entries_, {{data_, seconds}});
  const std::string name = utf8_of(file_);
  auto failed = [&](const std::string& why) {
    warning = why + "; best times are not kept this time";
    file_.clear();
  };
  std::error_code ec;
  if (file_.has_parent_path() && !fs::create_directories(file_.parent_path(), ec) && ec)
    return failed(content::shown_path(name) + ": its folder cannot be made" +
                  error_reason(ec.value()));
  OutputFile out;
  std::string error;
  if (!out.open(name, error))
    return failed(error);
  // Another game may have kept a better time in the file since this one read it (two games at
  // once, one file): what the file holds is merged in just before the new text takes its name,
  // so that a better time is never lost.
  merge_file_now();
  for (const BestEntry& e : entries_)
    if (e.data == data_)
      best_ = std::max(*best_, e.seconds);
  if (!out.write(best_times_text(entries_), error) || !out.commit(error))
    return failed(error);
  user_file_written();
}

}  // namespace app
