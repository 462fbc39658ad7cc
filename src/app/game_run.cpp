#include "app/game_run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game_files.hpp"
#include "app/process.hpp"
#include "app/say.hpp"
#include "app/title.hpp"
#include "content/encode.hpp"
#include "content/game_data.hpp"
#include "content/message.hpp"
#include "game/objects.hpp"

namespace app {

namespace fs = std::filesystem;

std::optional<int> GameRun::prepare(int argc, char** argv) {
  if (const std::optional<int> status = read_options(argc, argv))
    return status;
  if (const std::optional<int> status = read_script())
    return status;
  const fs::path executable = executable_path(argv[0]);
  const fs::path data_dir = find_data_dir(opt_, executable);
  if (const std::optional<int> status = load_data(data_dir, executable))
    return status;
  // Once the settings file is known to be out of the data's and the executable's way: a missing
  // one is written.
  playing_on("the settings file", [this] { read_settings(opt_); });
  if (!opt_.share_best_file.empty())
    return share_best(opt_, best_times_path(opt_), data_dir);
  if (code_ && code_->data_hash != data_hash_of(data_dir))
    return report_verdict({.reason = "another game data"});
  std::string error;
  if (const auto status =
          ghost_run(opt_, best_times_path(opt_), data_hash_of(data_dir), ghost_code_, error)) {
    std::fprintf(stderr, "driftmark: %s\n", error.c_str());
    return status;
  }
  choose_seed();
  if (const std::optional<int> status = open_outputs(data_dir))
    return status;
  return start(data_dir);
}

std::optional<int> GameRun::read_options(int argc, char** argv) {
  Options& opt = opt_;
  std::string out, error;
  switch (parse_options(argc, argv, opt, out, error)) {
    case ParseOutcome::exit_ok:
      // The help or the version into a full disk or a closed pipe is a failed write, too.
      errno = 0;
      if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        return fail("standard output: write failed" + error_reason(errno));
      return 0;
    case ParseOutcome::exit_error:
      return fail(error);
    case ParseOutcome::run:
      break;
  }

  // Nothing may be written over a file the game reads, or by two outputs at once.
  std::vector<NamedFile> named = {{"--input", opt.input_file}, {"--replay", opt.replay_file}};
  for (const NamedFile& output : output_files(opt))
    named.push_back(output);
  if (const auto twice = same_file_named_twice(named.data(), named.size()))
    return fail(*twice);
  return std::nullopt;
}

std::optional<int> GameRun::read_script() {
  Options& opt = opt_;
  // A replay is an input script that a recording wrote: its seed and keys give the same run, and
  // its check lines say what each checked frame looked like.
  replaying_ = !opt.replay_file.empty();
  if (replaying_)
    opt.input_file = opt.replay_file;
  if (replaying_) {
    ReplayInput in;
    std::string error;
    if (const std::optional<int> status = read_replay(opt.replay_file, in, error)) {
      std::fprintf(stderr, "driftmark: %s\n", error.c_str());
      return status;
    }
    script_ = std::move(in.script);
    code_ = std::move(in.code);
  } else if (!opt.input_file.empty()) {
    std::string text, error;
    if (!read_input_file(opt.input_file, kMaxScriptBytes, text, error))
      return fail(error);
    if (!parse_script(text, script_, error))
      return fail(content::shown_path(opt.input_file) + ": " + error);
  }
  return std::nullopt;
}

std::optional<int> GameRun::load_data(const fs::path& data_dir, const fs::path& executable) {
  const Options& opt = opt_;
  // No output may write over what the game runs from.
  const auto outputs = output_files(opt);
  if (const auto in_the_way =
          output_in_the_way(outputs.data(), outputs.size(), data_dir, executable))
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
  } else if (ghost_code_) {
    // A run raced is raced from its own seed.
    eo_.seeded = true;
    eo_.seed = ghost_code_->seed;
  } else if (!opt_.record_file.empty() || !opt_.share_file.empty() ||
             !best_times_path(opt_).empty()) {
    // A recording or a code must name its seed, so one is drawn here instead of inside the
    // engine.
    eo_.seeded = true;
    eo_.seed = engine::entropy_seed();
  }
}

std::optional<int> GameRun::open_outputs(const fs::path& data_dir) {
  const Options& opt = opt_;
  std::string error;
  if (!opt.record_file.empty() && !record_file_.open(opt.record_file, error))
    return fail(error);
  if (!opt.screenshot_file.empty() && !screenshot_file_.open(opt.screenshot_file, error))
    return fail(error);
  playing_on("the best time", [&] { best_ = best_time(opt, data_dir); });
  const fs::path best_file = best_times_path(opt);
  sharing_ = std::make_unique<Sharing>(opt.share_file, opt.share_page,
                                       best_file.empty() ? best_file : best_runs_file(best_file));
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
  const Options& opt = opt_;
  std::string error;
  // A headless run starts in the window mode its script names (a recording's, in full screen);
  // --fullscreen is for a real window.
  keys_ = std::make_unique<ScriptInput>(script_.events);
  machine_ = opt.headless
                 ? headless_machine(data_, *keys_, !opt.screenshot_file.empty(),
                                    script_.fullscreen.value_or(false), error)
                 : windowed_machine(data_, opt.input_file.empty() ? nullptr : keys_.get(),
                                    window_settings(opt, script_, data_dir, pad_mappings_), error);
  if (!machine_)
    return fail(error);
  if (!opt.record_file.empty())
    recorder_ =
        std::make_unique<Recorder>(machine_->input(), eo_.seed, machine_->window().fullscreen(),
                                   !opt.headless, kMaxScriptBytes);
  // A replay ends where its recording ended; --frames may end it sooner.
  last_frame_ = opt.frames.value_or(kNoLastFrame);
  if (replaying_) {
    replay_ = std::make_unique<Replay>(script_);
    last_frame_ = std::min(opt.frames.value_or(replay_->last_frame()), replay_->last_frame());
  }
  engine::Input* keys = recorder_ ? &recorder_->input() : &machine_->input();
  if (sharing_->active())
    keys =
        &sharing_->input(*keys, eo_.seed, machine_->window().fullscreen(), data_hash_of(data_dir));
  if (code_)
    code_replay_ = std::make_unique<runs::CodeReplay>(*code_);
  engine::Platform platform = machine_->platform(*keys);
  if (ghost_code_)
    ghost_ = std::make_unique<runs::Ghost>(data_, *ghost_code_, platform.renderer);
  game_ = std::make_unique<engine::Engine>(
      data_, game::object_table(),
      ghost_ ? engine::Platform{platform.clock, platform.input, platform.audio, platform.window,
                                *ghost_}
             : platform,
      eo_);
  if (ghost_)
    ghost_->follow(*game_);
  if (!opt.trace_file.empty())
    trace_ = std::make_unique<TraceWriter>(trace_file_);
  // The engine calls back when a frame ends, before it carries out the room change the frame
  // asked for: the only moment the frame's own state can be written and checked.
  game_->on_frame_end = [this](const engine::Engine& e) { last_frame_run_ = frame_end(e); };
  writes_frames_ = trace_ || replay_ || code_replay_ || recorder_ || sharing_->follows_frames();
  // The window's title tells the keys while the first run lasts, then the best time.
  machine_->set_title(window_title(false, best_.best(), machine_->keys()));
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
  if (machine_->has_window())
    machine_->set_title(window_title(true, best_.best(), machine_->keys()));
}

// What each frame leaves behind, decided when it ends: its trace line, the replay's comparison
// with its recording, the recording's events and checks. The last frame is the one the game
// ends in (Escape, the close button), --frames or the replay's last, or the first after a stop
// signal, a failed trace write, a replay that differs or a full recording.
bool GameRun::frame_end(const engine::Engine& e) {
  if (writes_frames_) {
    const bool last = write_frame(e);
    if (const auto seconds = runs_.frame_ended(e))
      run_ended(*seconds);
    return last;
  }
  // Most runs write and compare nothing as their frames end: theirs end with the run clock and
  // the stop tests, and the rest stays out of the frame's way.
  if (const auto seconds = runs_.frame_ended(e))
    run_ended(*seconds);
  return e.change() == engine::Change::end || e.frame() >= last_frame_ || stop_signal_received() ||
         machine_->display_lost();
}

bool GameRun::write_frame(const engine::Engine& e) {
  if (trace_)
    trace_->write(e);
  if (replay_)
    replay_->frame_end(e, hash_);
  if (code_replay_)
    code_replay_->frame_end(e);
  bool last = e.change() == engine::Change::end || e.frame() >= last_frame_ ||
              stop_signal_received() || machine_->display_lost() || (trace_ && trace_->failed()) ||
              (replay_ && replay_->differs_at() != 0) ||
              (code_replay_ && code_replay_->differs_at() != 0);
  if (recorder_ && recorder_->frame_end(e, hash_, last, closed(e)))
    last = true;
  sharing_->frame_end(e, closed(e));
  return last;
}

bool GameRun::closed(const engine::Engine& e) {
  return e.change() == engine::Change::end && machine_->input().quit_requested();
}

bool GameRun::frame() {
  // Made once: made at every frame, it cost its making and its destruction each time.
  static const std::function<bool()> give_up = [] { return stop_signal_received(); };
  machine_->hold_while_unfocused(give_up);
  machine_->frame_begins();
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
          static_cast<unsigned long long>(kMaxScriptBytes >> 20),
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
    return report_verdict(
        code_replay_->verdict(game.change() == engine::Change::end && !closed(game)));
  if (replay_ && replay_->differs_at() != 0) {
    std::fprintf(stderr, "driftmark: replay differs from the recording at frame %llu\n",
                 static_cast<unsigned long long>(replay_->differs_at()));
    return kExitReplayDiffers;
  }
  return 0;
}

int run_game(int argc, char** argv) {
  auto game = std::make_unique<GameRun>();
  if (const std::optional<int> status = game->prepare(argc, argv))
    return *status;
  const bool vsync = game->vsync();
  return run_frames(std::move(game), vsync);
}

}  // namespace app
