// driftmark: loads the data directory, picks the platform (the window, or headless) and runs
// frames until the game ends.

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "app/files.hpp"
#include "app/input_script.hpp"
#include "app/machine.hpp"
#include "app/options.hpp"
#include "app/process.hpp"
#include "app/replay.hpp"
#include "app/trace.hpp"
#if defined(_WIN32)
#include "app/windows_console.hpp"
#endif
#include "content/encode.hpp"
#include "content/game_data.hpp"
#include "content/message.hpp"
#include "engine/engine.hpp"
#include "game/objects.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kExitError = 2;
constexpr int kExitReplayDiffers = 3;
// A recording checks the frame's state this often, and at its last frame.
constexpr std::uint64_t kCheckEvery = 60;

fs::path executable_dir(const char* argv0) {
  std::error_code ec;
#if defined(_WIN32)
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  if (n > 0 && n < std::size(buf))
    return fs::path(std::wstring(buf, n)).parent_path();
#else
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec)
    return self.parent_path();
#endif
  return fs::absolute(argv0, ec).parent_path();
}

// --data, else data/ beside the executable (the build tree), else the installed data directory.
fs::path find_data_dir(const app::Options& opt, const char* argv0) {
  if (!opt.data_dir.empty())
    return opt.data_dir;
  const fs::path exe = executable_dir(argv0);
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

app::WindowSettings window_settings(const app::Options& opt, const fs::path& data_dir) {
  app::WindowSettings w;
  w.fullscreen = opt.fullscreen;
  w.vsync = opt.vsync;
  w.volume = opt.mute ? 0 : opt.volume;
  w.mute = opt.mute;
  w.scale = opt.scale.value_or(2);
  w.pad_mappings = data_dir / "gamecontrollerdb.txt";
  return w;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "driftmark: %s\n", message.c_str());
  return kExitError;
}

int run(int argc, char** argv) {
  app::Options opt;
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
  const app::NamedFile named[] = {{"--input", opt.input_file},
                                  {"--replay", opt.replay_file},
                                  {"--trace", opt.trace_file == "-" ? "" : opt.trace_file},
                                  {"--record", opt.record_file},
                                  {"--screenshot", opt.screenshot_file}};
  if (const auto twice = app::same_file_named_twice(named, std::size(named)))
    return fail(*twice);

  // A replay is an input script that a recording wrote: its seed and keys give the same run, and
  // its check lines say what each checked frame looked like.
  const bool replaying = !opt.replay_file.empty();
  if (replaying)
    opt.input_file = opt.replay_file;
  app::Script script;
  if (!opt.input_file.empty()) {
    std::string text;
    if (!app::read_input_file(opt.input_file, app::kMaxScriptBytes, text, error))
      return fail(error);
    if (!app::parse_script(text, script, error) ||
        (replaying && !app::whole_recording(script, error)))
      return fail(content::shown_path(opt.input_file) + ": " + error);
  }

  const fs::path data_dir = find_data_dir(opt, argv[0]);
  engine::GameData data;
  try {
    data = content::load_game_data(data_dir, game::requirements());
  } catch (const content::LoadError& e) {
    return fail(e.what());
  }

  engine::EngineOptions eo;
  if (opt.seed) {
    eo.seeded = true;
    eo.seed = *opt.seed;
  } else if (script.has_seed) {
    eo.seeded = true;
    eo.seed = script.seed;
  } else if (!opt.record_file.empty()) {
    // A recording must name its seed, so one is drawn here instead of inside the engine.
    eo.seeded = true;
    eo.seed = engine::entropy_seed();
  }

  // Every output is opened now, so that a path that cannot be written is reported before the
  // game starts; each takes its name only once it is whole.
  app::OutputFile record_file, trace_file, screenshot_file;
  if (!opt.record_file.empty() && !record_file.open(opt.record_file, error))
    return fail(error);
  if (!opt.screenshot_file.empty() && !screenshot_file.open(opt.screenshot_file, error))
    return fail(error);
  std::FILE* trace_out = nullptr;
  if (opt.trace_file == "-") {
    trace_out = stdout;
  } else if (!opt.trace_file.empty()) {
    if (!trace_file.open(opt.trace_file, error))
      return fail(error);
    trace_out = trace_file.stream();
  }

  app::ScriptInput keys(script.events);
  std::unique_ptr<app::Machine> machine =
      opt.headless ? app::headless_machine(data, keys, !opt.screenshot_file.empty(), error)
                   : app::windowed_machine(data, opt.input_file.empty() ? nullptr : &keys,
                                           window_settings(opt, data_dir), error);
  if (!machine)
    return fail(error);
  engine::Input* input = &machine->input();
  std::unique_ptr<app::RecordingInput> recorder;
  if (!opt.record_file.empty()) {
    recorder = std::make_unique<app::RecordingInput>(*input);
    input = recorder.get();
  }
  engine::Engine game(data, game::object_table(), machine->platform(*input), eo);

  std::unique_ptr<app::TraceWriter> trace;
  if (trace_out != nullptr)
    trace = std::make_unique<app::TraceWriter>(trace_out);

  // What each frame leaves behind, decided when it ends: its trace line; for a recording, a check
  // of its state every kCheckEvery frames and at the last; for a replay, the comparison with the
  // recording's check. The last frame is the one the game ends in (Escape, the close button),
  // --frames, or the first after a stop signal, a failed trace write or a replay that differs.
  std::vector<app::Check> checks;
  app::Check last_hashed;
  // In a window the close button ends a frame before any of its events ran, and a replay plays
  // on past it: that frame cannot be checked, so its recording's last check is the frame before.
  const bool hash_every_frame = recorder && !opt.headless;
  std::size_t next_check = 0;
  std::uint64_t differs_at = 0;
  bool stop = false;
  std::string scratch;
  game.on_frame_end = [&](const engine::Engine& e) {
    if (trace)
      trace->write(e);
    const std::uint64_t frame = e.frame();
    const bool closed = e.change() == engine::Change::end && machine->input().quit_requested();
    bool hashed = false;
    std::uint64_t hash = 0;
    auto hash_now = [&] {
      if (!hashed)
        hash = app::frame_hash(e, scratch);
      hashed = true;
      return hash;
    };
    if (replaying) {
      for (; next_check < script.checks.size() && script.checks[next_check].frame <= frame;
           ++next_check) {
        if (script.checks[next_check].frame == frame &&
            script.checks[next_check].hash != hash_now())
          differs_at = frame;
      }
    }
    stop = e.change() == engine::Change::end || (opt.frames && frame >= *opt.frames) ||
           app::stop_signal_received() || (trace && trace->failed()) || differs_at != 0;
    if (recorder) {
      if (closed) {
        if (last_hashed.frame != 0 && (checks.empty() || checks.back().frame != last_hashed.frame))
          checks.push_back(last_hashed);
      } else if (stop || frame % kCheckEvery == 0 || hash_every_frame) {
        last_hashed = {frame, hash_now()};
        if (stop || frame % kCheckEvery == 0)
          checks.push_back(last_hashed);
      }
    }
  };

  game.start();
  while (game.run_frame() && !stop) {
  }
  // A replay whose game ended by itself before the recording's last check went another way.
  if (replaying && differs_at == 0 && game.ended() && !machine->input().quit_requested() &&
      next_check < script.checks.size())
    differs_at = game.frame();

  // Every output is written even when another failed; the first failure is the one reported.
  std::string first_error;
  auto failed = [&first_error](const std::string& message) {
    if (first_error.empty())
      first_error = message;
  };
  if (trace) {
    const bool ok = trace->flush();
    const std::string name = opt.trace_file == "-" ? std::string("standard output")
                                                   : content::shown_path(opt.trace_file);
    if (!ok)
      failed(name + ": write failed" + trace->reason());
    else if (trace_out != stdout && !trace_file.commit(error))
      failed(error);
  }
  if (recorder) {
    const std::string text =
        app::to_script(eo.seed, recorder->events(), checks) + app::closing_line(game.frame());
    if (!record_file.write(text, error) || !record_file.commit(error))
      failed(error);
  }
  platform::sdl::Canvas* picture = machine->picture();
  if (!opt.screenshot_file.empty() && picture != nullptr) {
    engine::Image shot;
    std::string png;
    if (!picture->read_pixels(shot, error) || !content::encode_png(shot, png, error))
      failed(content::shown_path(opt.screenshot_file) + ": " + error);
    else if (!screenshot_file.write(png, error) || !screenshot_file.commit(error))
      failed(error);
  }
  if (!first_error.empty())
    return fail(first_error);
  if (differs_at != 0) {
    std::fprintf(stderr, "driftmark: replay differs from the recording at frame %llu\n",
                 static_cast<unsigned long long>(differs_at));
    return kExitReplayDiffers;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  app::use_parent_console();
#endif
  app::prepare_standard_streams();
  app::catch_stop_signals();
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
