/*
 * Turns the parsed options into the paths and settings a game starts with. The functions share no
 * state but the Options passed to them, and read_settings alone changes it, so it has to run
 * before window_settings copies the values out. best_times_path holds the one rule for whether
 * times are kept in a file, and best_time follows it; an empty path means none.
 */
#include "app/game_files.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "app/say.hpp"
#include "app/settings.hpp"
#include "app/user_files.hpp"
#include "platform/sdl/key_map.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path find_data_dir(const Options& opt, const fs::path& executable) {
  // A named directory is taken unchecked, so a wrong one is never quietly replaced by other data.
  if (!opt.data_dir.empty())
    return path_of(opt.data_dir);
  const fs::path exe = executable.parent_path();
  const fs::path beside = exe / "data";
  std::error_code ec;
  // Looks for game.json, not just the folder, so an empty data/ here does not hide the installed
  // one.
  if (fs::exists(beside / "game.json", ec))
    return beside;
#ifdef DRIFTMARK_DATA_FROM_BIN
  const fs::path installed = (exe / DRIFTMARK_DATA_FROM_BIN).lexically_normal();
  if (fs::exists(installed / "game.json", ec))
    return installed;
#endif
  // With no game.json found the caller still gets a path, and the lack shows when the data is
  // loaded.
  return beside;
}

std::array<NamedFile, 7> output_files(const Options& opt) {
  // An entry for "-" or an unset option stays with an empty name, which keeps the array at seven.
  return {{{"--trace", opt.trace_file == "-" ? "" : opt.trace_file},
           {"--record", opt.record_file},
           {"--screenshot", opt.screenshot_file},
           {"--share", opt.share_file == "-" ? "" : opt.share_file},
           {"--share-best", opt.share_best_file == "-" ? "" : opt.share_best_file},
           {"--best", opt.best_file},
           {"--settings", opt.settings_file}}};
}

WindowSettings window_settings(const Options& opt, const Script& script, const fs::path& data_dir,
                               const content::PadMappings& pad_mappings) {
  WindowSettings w;
  // A script's (a recording's) window mode wins over the settings: a replay stays its run.
  w.fullscreen = opt.fullscreen || script.fullscreen.value_or(opt.fullscreen_setting);
  w.vsync = opt.vsync;
  // Mute wins: a volume of 70 with mute gives 0, and no volume at all gives 100.
  w.volume = opt.mute ? 0 : opt.volume.value_or(100);
  w.mute = opt.mute;
  w.scale = opt.scale.value_or(2);
  w.pause_on_focus_loss = opt.pause_on_focus_loss;
  w.bindings = opt.bindings;
  w.pad_mappings_file = data_dir / kPadMappingsFile;
  w.pad_mappings = pad_mappings.text;
  return w;
}

void read_settings(Options& opt) {
  fs::path file = opt.settings_file;
  if (file.empty() && !opt.no_settings && !opt.headless) {
    if (const auto folder = user_folder(UserFolder::config))
      file = *folder / "settings.toml";
  }
  if (file.empty())
    return;
  std::error_code ec;
  // Only a file known to be missing is created; one whose status fails otherwise goes on to the
  // read below, which warns.
  if (fs::status(file, ec).type() == fs::file_type::not_found) {
    if (file.has_parent_path())
      fs::create_directories(file.parent_path(), ec);
    OutputFile out;
    std::string ignored;
    if (out.open(file.string(), ignored) && out.write(default_settings_text(), ignored) &&
        out.commit(ignored))
      user_file_written();
    return;
  }
  std::string text, error;
  if (!read_input_file(file.string(), kMaxSettingsBytes, text, error)) {
    warn(error + "; every setting keeps its default");
    return;
  }
  std::vector<std::string> warnings;
  const Settings s = parse_settings(
      text, file.string(),
      [](std::string_view name) { return platform::sdl::keycode_from_name(name).has_value(); },
      warnings);
  for (const std::string& w : warnings)
    warn(w);
  apply_settings(s, opt);
}

fs::path best_times_path(const Options& opt) {
  fs::path file = opt.best_file;
  // GameRun::read_script copies a replay's name into input_file, so replays are kept out here too.
  if (file.empty() && !opt.no_save && !opt.headless && opt.input_file.empty()) {
    if (const auto folder = user_folder(UserFolder::data))
      file = *folder / "best-times.txt";
  }
  return file;
}

BestTime best_time(const Options& opt, const fs::path& data_dir) {
  const fs::path file = best_times_path(opt);
  if (file.empty())
    return {};
  std::string json, warning;
  // The whole file is read, up to 64 MiB, because the times are tied to its hash.
  if (!read_input_file((data_dir / "game.json").string(), 64u << 20, json, warning)) {
    warn(warning + "; the best time is not kept");
    return {};
  }
  BestTime best(file, game_data_hash(json), warning);
  warn(warning);
  return best;
}

}  // namespace app
