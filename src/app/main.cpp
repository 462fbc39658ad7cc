// driftmark: loads the data directory, picks the platform (the window, or headless) and runs
// frames until the game ends, as the platform's loop paces them.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "app/best_time.hpp"
#include "app/files.hpp"
#include "app/input_script.hpp"
#include "app/loop.hpp"
#include "app/machine.hpp"
#include "app/options.hpp"
#include "app/process.hpp"
#include "app/replay.hpp"
#include "app/settings.hpp"
#include "app/sharing.hpp"
#include "app/title.hpp"
#include "app/trace.hpp"
#include "app/user_files.hpp"
#if defined(_WIN32)
#include "app/windows_console.hpp"
#endif
#include "content/encode.hpp"
#include "content/game_data.hpp"
#include "content/message.hpp"
#include "content/pad_mappings.hpp"
#include "engine/engine.hpp"
#include "game/objects.hpp"
#include "platform/sdl/key_map.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kExitError = 2;
constexpr int kExitReplayDiffers = 3;

// --data, else data/ beside the executable (the build tree), else the installed data directory.
fs::path find_data_dir(const app::Options& opt, const fs::path& executable) {
  if (!opt.data_dir.empty())
    return app::path_of(opt.data_dir);
  const fs::path exe = executable.parent_path();
  const fs::path beside = exe / "data";
  std::error_code ec;
  if (fs::exists(beside / "game.json", ec))
    return beside;
#ifdef DRIFTMARK_DATA_FROM_BIN
  const fs::path installed = (exe / DRIFTMARK_DATA_FROM_BIN).lexically_normal();
  if (fs::exists(installed / "game.json", ec))
    return installed;
#endif
  return beside;
}

// The files the game may write, each with its option: its outputs, the best times and the
// settings (written when missing). Standard output ("-") is not a file here.
std::array<app::NamedFile, 7> output_files(const app::Options& opt) {
  return {{{"--trace", opt.trace_file == "-" ? "" : opt.trace_file},
           {"--record", opt.record_file},
           {"--screenshot", opt.screenshot_file},
           {"--share", opt.share_file == "-" ? "" : opt.share_file},
           {"--share-best", opt.share_best_file == "-" ? "" : opt.share_best_file},
           {"--best", opt.best_file},
           {"--settings", opt.settings_file}}};
}

// Extra pad mappings in SDL's format, in the data directory when there are any.
constexpr const char* kPadMappingsFile = "gamecontrollerdb.txt";

app::WindowSettings window_settings(const app::Options& opt, const app::Script& script,
                                    const fs::path& data_dir,
                                    const content::PadMappings& pad_mappings) {
  app::WindowSettings w;
  // A script's (a recording's) window mode wins over the settings: a replay stays its run.
  w.fullscreen = opt.fullscreen || script.fullscreen.value_or(opt.fullscreen_setting);
  w.vsync = opt.vsync;
  w.volume = opt.mute ? 0 : opt.volume.value_or(100);
  w.mute = opt.mute;
  w.scale = opt.scale.value_or(2);
  w.pause_on_focus_loss = opt.pause_on_focus_loss;
  w.bindings = opt.bindings;
  w.pad_mappings_file = data_dir / kPadMappingsFile;
  w.pad_mappings = pad_mappings.text;
  return w;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "driftmark: %s\n", message.c_str());
  return kExitError;
}

// Something the game can do without, told in one line; it plays on.
void warn(const std::string& message) {
  if (!message.empty())
    std::fprintf(stderr, "driftmark: %s\n", message.c_str());
}

// The player's files are the game's to do without: whatever goes wrong with them (a folder name
// that Windows' code page cannot spell, say) is one line, and the game plays on.
template <class F>
void playing_on(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    warn(std::string(what) + " left out (" + content::printable(e.what(), 200) + ")");
  }
}

// The settings file: --settings FILE, else for a game in a window the user's; none headless or
// with --no-settings. A file that is not there yet is written with every setting documented and
// at its default, commented out, when its folder can be made and written (silently otherwise).
// What the file sets goes into `opt` where the command line left it open.
void read_settings(app::Options& opt) {
  fs::path file = opt.settings_file;
  if (file.empty() && !opt.no_settings && !opt.headless) {
    if (const auto folder = app::user_folder(app::UserFolder::config))
      file = *folder / "settings.toml";
  }
  if (file.empty())
    return;
  std::error_code ec;
  if (fs::status(file, ec).type() == fs::file_type::not_found) {
    if (file.has_parent_path())
      fs::create_directories(file.parent_path(), ec);
    app::OutputFile out;
    std::string ignored;
    if (out.open(file.string(), ignored) && out.write(app::default_settings_text(), ignored) &&
        out.commit(ignored))
      app::user_file_written();
    return;
  }
  std::string text, error;
  if (!app::read_input_file(file.string(), app::kMaxSettingsBytes, text, error)) {
    warn(error + "; every setting keeps its default");
    return;
  }
  std::vector<std::string> warnings;
  const app::Settings s = app::parse_settings(
      text, file.string(),
      [](std::string_view name) { return platform::sdl::keycode_from_name(name).has_value(); },
      warnings);
  for (const std::string& w : warnings)
    warn(w);
  app::apply_settings(s, opt);
}

// The best time of this game data: in --best FILE when one is named; for the player's own play
// in the window, in the user's data folder; with --no-save, or for headless and scripted runs
// (whose traces stay the same wherever they run), in this session only.
// The best run's code is kept beside it (app::best_runs_file), by the same rule.
fs::path best_times_path(const app::Options& opt) {
  fs::path file = opt.best_file;
  if (file.empty() && !opt.no_save && !opt.headless && opt.input_file.empty()) {
    if (const auto folder = app::user_folder(app::UserFolder::data))
      file = *folder / "best-times.txt";
  }
  return file;
}

app::BestTime best_time(const app::Options& opt, const fs::path& data_dir) {
  const fs::path file = best_times_path(opt);
  if (file.empty())
    return {};
  std::string json, warning;
  if (!app::read_input_file((data_dir / "game.json").string(), 64u << 20, json, warning)) {
    warn(warning + "; the best time is not kept");
    return {};
  }
  app::BestTime best(file, app::game_data_hash(json), warning);
  warn(warning);
  return best;
}

// One run of the game: its options, inputs, outputs, machine and engine, and what each frame
// leaves behind.
class GameRun final : public app::Run {
 public:
  // Reads the options and sets everything up; the exit status when the game is not to run (the
  // help, a refusal), nothing when it is.
  std::optional<int> prepare(int argc, char** argv);
  engine::Engine& engine() override { return *game_; }
  bool frame() override;
  int finish() override;
  bool vsync() const { return opt_.vsync; }

 private:
  // The steps of prepare, in order; each but choose_seed gives the exit status when the game is
  // not to run. The options.
  std::optional<int> read_options(int argc, char** argv);
  // The input script, or the recording a replay plays.
  std::optional<int> read_script();
  // The game's data and the pads' mappings, once no output is in the way of them.
  std::optional<int> load_data(const fs::path& data_dir, const fs::path& executable);
  // The seed: --seed, else the script's, else one drawn for a recording, else the engine's own.
  void choose_seed();
  // Every output is opened now, so that a path that cannot be written is reported before the
  // game starts; each takes its name only once it is whole. The best time is read here too.
  std::optional<int> open_outputs(const fs::path& data_dir);
  // The machine (a window, or headless), the recorder or the replay, and the engine.
  std::optional<int> start(const fs::path& data_dir);

  // What the frame leaves behind, and whether the game ends with it.
  bool frame_end(const engine::Engine& e);
  // A run ended after `seconds`: the best time and the window's title learn of it.
  void run_ended(double seconds);
  // The window's close button ended the game in this frame.
  bool closed(const engine::Engine& e);

  app::Options opt_;
  bool replaying_ = false;
  app::Script script_;
  engine::GameData data_;
  content::PadMappings pad_mappings_;
  engine::EngineOptions eo_;
  app::OutputFile record_file_, trace_file_, screenshot_file_;
  std::unique_ptr<app::ScriptInput> keys_;
  std::unique_ptr<app::Machine> machine_;
  std::unique_ptr<app::Recorder> recorder_;
  std::unique_ptr<app::Replay> replay_;
  std::unique_ptr<engine::Engine> game_;
  std::unique_ptr<app::TraceWriter> trace_;
  app::BestTime best_;
  app::RunClock runs_;
  app::FrameHash hash_;
  std::unique_ptr<app::Sharing> sharing_;
  std::optional<runs::RunCode> code_;  // the code a replay plays
  std::unique_ptr<runs::CodeReplay> code_replay_;
  std::optional<std::uint64_t> last_frame_;
  bool last_frame_run_ = false;  // frame_end's answer for the frame just run
};

std::optional<int> GameRun::prepare(int argc, char** argv) {
  if (const std::optional<int> status = read_options(argc, argv))
    return status;
  if (const std::optional<int> status = read_script())
    return status;
  const fs::path executable = app::executable_path(argv[0]);
  const fs::path data_dir = find_data_dir(opt_, executable);
  if (const std::optional<int> status = load_data(data_dir, executable))
    return status;
  // Once the settings file is known to be out of the data's and the executable's way: a missing
  // one is written.
  playing_on("the settings file", [this] { read_settings(opt_); });
  if (!opt_.share_best_file.empty())
    return app::share_best(opt_, best_times_path(opt_), data_dir);
  if (code_ && code_->data_hash != app::data_hash_of(data_dir))
    return app::report_verdict({.reason = "another game data"});
  choose_seed();
  if (const std::optional<int> status = open_outputs(data_dir))
    return status;
  return start(data_dir);
}

std::optional<int> GameRun::read_options(int argc, char** argv) {
  app::Options& opt = opt_;
  std::string out, error;
  switch (app::parse_options(argc, argv, opt, out, error)) {
    case app::ParseOutcome::exit_ok:
      // The help or the version into a full disk or a closed pipe is a failed write, too.
      errno = 0;
      if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        return fail("standard output: write failed" + app::error_reason(errno));
      return 0;
    case app::ParseOutcome::exit_error:
      return fail(error);
    case app::ParseOutcome::run:
      break;
  }

  // Nothing may be written over a file the game reads, or by two outputs at once.
  std::vector<app::NamedFile> named = {{"--input", opt.input_file}, {"--replay", opt.replay_file}};
  for (const app::NamedFile& output : output_files(opt))
    named.push_back(output);
  if (const auto twice = app::same_file_named_twice(named.data(), named.size()))
    return fail(*twice);
  return std::nullopt;
}

std::optional<int> GameRun::read_script() {
  app::Options& opt = opt_;
  // A replay is an input script that a recording wrote: its seed and keys give the same run, and
  // its check lines say what each checked frame looked like.
  replaying_ = !opt.replay_file.empty();
  if (replaying_)
    opt.input_file = opt.replay_file;
  if (replaying_) {
    app::ReplayInput in;
    std::string error;
    if (const std::optional<int> status = app::read_replay(opt.replay_file, in, error)) {
      std::fprintf(stderr, "driftmark: %s\n", error.c_str());
      return status;
    }
    script_ = std::move(in.script);
    code_ = std::move(in.code);
  } else if (!opt.input_file.empty()) {
    std::string text, error;
    if (!app::read_input_file(opt.input_file, app::kMaxScriptBytes, text, error))
      return fail(error);
    if (!app::parse_script(text, script_, error))
      return fail(content::shown_path(opt.input_file) + ": " + error);
  }
  return std::nullopt;
}

std::optional<int> GameRun::load_data(const fs::path& data_dir, const fs::path& executable) {
  const app::Options& opt = opt_;
  // No output may write over what the game runs from.
  const auto outputs = output_files(opt);
  if (const auto in_the_way =
          app::output_in_the_way(outputs.data(), outputs.size(), data_dir, executable))
    return fail(*in_the_way);
  try {
    data_ = content::load_game_data(data_dir, game::requirements());
  } catch (const content::LoadError& e) {
    return fail(e.what());
  }
  // The pads' extra mappings are data too: checked now, headless as well, before any window.
  const fs::path pad_file = data_dir / kPadMappingsFile;
  std::string error;
  if (!content::read_pad_mappings(pad_file, platform::sdl::Pads::platform_name(), pad_mappings_,
                                  error))
    return fail(content::shown_path(pad_file.string()) + ": " + content::printable(error));
  return std::nullopt;
}

void GameRun::choose_seed() {
  if (opt_.seed) {
    eo_.seeded = true;
    eo_.seed = *opt_.seed;
  } else if (script_.has_seed) {
    eo_.seeded = true;
    eo_.seed = script_.seed;
  } else if (!opt_.record_file.empty() || !opt_.share_file.empty() ||
             !best_times_path(opt_).empty()) {
    // A recording or a code must name its seed, so one is drawn here instead of inside the
    // engine.
    eo_.seeded = true;
    eo_.seed = engine::entropy_seed();
  }
}

std::optional<int> GameRun::open_outputs(const fs::path& data_dir) {
  const app::Options& opt = opt_;
  std::string error;
  if (!opt.record_file.empty() && !record_file_.open(opt.record_file, error))
    return fail(error);
  if (!opt.screenshot_file.empty() && !screenshot_file_.open(opt.screenshot_file, error))
    return fail(error);
  playing_on("the best time", [&] { best_ = best_time(opt, data_dir); });
  const fs::path best_file = best_times_path(opt);
  sharing_ = std::make_unique<app::Sharing>(
      opt.share_file, opt.share_page,
      best_file.empty() ? best_file : app::best_runs_file(best_file));
  if (!sharing_->open(error))
    return fail(error);
  // Beside a file the best times are not kept in (another kind of file), no best run either.
  if (!best_.kept_in_file())
    sharing_->keep_no_best_run();
  if (opt.trace_file == "-" ? !trace_file_.open_standard_output(error)
                            : !opt.trace_file.empty() && !trace_file_.open(opt.trace_file, error))
    return fail(error);
  return std::nullopt;
}

std::optional<int> GameRun::start(const fs::path& data_dir) {
  const app::Options& opt = opt_;
  std::string error;
  // A headless run starts in the window mode its script names (a recording's, in full screen);
  // --fullscreen is for a real window.
  keys_ = std::make_unique<app::ScriptInput>(script_.events);
  machine_ = opt.headless ? app::headless_machine(data_, *keys_, !opt.screenshot_file.empty(),
                                                  script_.fullscreen.value_or(false), error)
                          : app::windowed_machine(
                                data_, opt.input_file.empty() ? nullptr : keys_.get(),
                                window_settings(opt, script_, data_dir, pad_mappings_), error);
  if (!machine_)
    return fail(error);
  if (!opt.record_file.empty())
    recorder_ = std::make_unique<app::Recorder>(machine_->input(), eo_.seed,
                                                machine_->window().fullscreen(), !opt.headless,
                                                app::kMaxScriptBytes);
  // A replay ends where its recording ended; --frames may end it sooner.
  last_frame_ = opt.frames;
  if (replaying_) {
    replay_ = std::make_unique<app::Replay>(script_);
    last_frame_ = std::min(opt.frames.value_or(replay_->last_frame()), replay_->last_frame());
  }
  engine::Input* keys = recorder_ ? &recorder_->input() : &machine_->input();
  if (sharing_->active())
    keys = &sharing_->input(*keys, eo_.seed, machine_->window().fullscreen(),
                            app::data_hash_of(data_dir));
  if (code_)
    code_replay_ = std::make_unique<runs::CodeReplay>(*code_);
  game_ =
      std::make_unique<engine::Engine>(data_, game::object_table(), machine_->platform(*keys), eo_);
  if (!opt.trace_file.empty())
    trace_ = std::make_unique<app::TraceWriter>(trace_file_);
  // The engine calls back when a frame ends, before it carries out the room change the frame
  // asked for: the only moment the frame's own state can be written and checked.
  game_->on_frame_end = [this](const engine::Engine& e) { last_frame_run_ = frame_end(e); };
  // The window's title tells the keys while the first run lasts, then the best time.
  machine_->set_title(app::window_title(false, best_.best(), machine_->keys()));
  return std::nullopt;
}

void GameRun::run_ended(double seconds) {
  std::string warning;
  best_.run_ended(seconds, warning);
  // The best run is kept beside the best times: where they cannot be written, neither can it.
  if (!warning.empty())
    sharing_->keep_no_best_run();
  warn(warning);
  sharing_->run_ended(warning);
  warn(warning);
  machine_->set_title(app::window_title(true, best_.best(), machine_->keys()));
}

// What each frame leaves behind, decided when it ends: its trace line, the replay's comparison
// with its recording, the recording's events and checks. The last frame is the one the game
// ends in (Escape, the close button), --frames or the replay's last, or the first after a stop
// signal, a failed trace write, a replay that differs or a full recording.
bool GameRun::frame_end(const engine::Engine& e) {
  if (trace_)
    trace_->write(e);
  if (replay_)
    replay_->frame_end(e, hash_);
  if (code_replay_)
    code_replay_->frame_end(e, hash_);
  bool last = e.change() == engine::Change::end || (last_frame_ && e.frame() >= *last_frame_) ||
              app::stop_signal_received() || machine_->display_lost() ||
              (trace_ && trace_->failed()) || (replay_ && replay_->differs_at() != 0) ||
              (code_replay_ && code_replay_->differs_at() != 0);
  if (recorder_ && recorder_->frame_end(e, hash_, last, closed(e)))
    last = true;
  sharing_->frame_end(e, hash_, closed(e));
  if (const auto seconds = runs_.frame_ended(e))
    run_ended(*seconds);
  return last;
}

bool GameRun::closed(const engine::Engine& e) {
  return e.change() == engine::Change::end && machine_->input().quit_requested();
}

bool GameRun::frame() {
  machine_->hold_while_unfocused([] { return app::stop_signal_received(); });
  return game_->run_frame_now() && !last_frame_run_;
}

int GameRun::finish() {
  engine::Engine& game = *game_;
  if (const auto seconds = runs_.unfinished())
    run_ended(*seconds);
  if (replay_)
    replay_->game_over(game, closed(game));

  // Every output is written even when another failed; the first failure is the one reported.
  std::string first_error, error;
  auto failed = [&first_error](const std::string& message) {
    if (first_error.empty())
      first_error = message;
  };
  if (trace_) {
    if (!trace_->flush())
      failed(trace_->error());
    else if (!trace_file_.commit(error))
      failed(error);
  }
  if (recorder_) {
    if (recorder_->full()) {
      std::fprintf(
          stderr,
          "driftmark: %s: the recording is full (%llu MiB) at frame %llu; the game ends there\n",
          content::shown_path(opt_.record_file).c_str(),
          static_cast<unsigned long long>(app::kMaxScriptBytes >> 20),
          static_cast<unsigned long long>(game.frame()));
    }
    if (!record_file_.write(recorder_->finish(game.frame()), error) || !record_file_.commit(error))
      failed(error);
  }
  if (!sharing_->finish(error))
    failed(error);
  platform::sdl::Canvas* picture = machine_->picture();
  if (!opt_.screenshot_file.empty() && picture != nullptr) {
    engine::Image shot;
    std::string png;
    if (!picture->read_pixels(shot, error) || !content::encode_png(shot, png, error))
      failed(content::shown_path(opt_.screenshot_file) + ": " + error);
    else if (!screenshot_file_.write(png, error) || !screenshot_file_.commit(error))
      failed(error);
  }
  if (!first_error.empty())
    return fail(first_error);
  if (code_replay_)
    return app::report_verdict(
        code_replay_->verdict(game.change() == engine::Change::end && !closed(game)));
  if (replay_ && replay_->differs_at() != 0) {
    std::fprintf(stderr, "driftmark: replay differs from the recording at frame %llu\n",
                 static_cast<unsigned long long>(replay_->differs_at()));
    return kExitReplayDiffers;
  }
  return 0;
}

int run(int argc, char** argv) {
  auto game = std::make_unique<GameRun>();
  if (const std::optional<int> status = game->prepare(argc, argv))
    return *status;
  const bool vsync = game->vsync();
  return app::run_frames(std::move(game), vsync);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  app::use_parent_console();
  // Every name is UTF-8 from here on, as on other systems.
  std::vector<std::string> words = app::utf8_command_line();
  std::vector<char*> utf8_argv;
  for (std::string& w : words)
    utf8_argv.push_back(w.data());
  if (!words.empty()) {
    utf8_argv.push_back(nullptr);
    argc = static_cast<int>(words.size());
    argv = utf8_argv.data();
  }
#endif
  app::prepare_standard_streams();
  app::catch_stop_signals();
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
