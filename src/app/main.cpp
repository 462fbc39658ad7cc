// driftmark: loads the data directory, picks the platform (the window, or headless) and runs
// frames until the game ends.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

#include "app/input_script.hpp"
#include "app/machine.hpp"
#include "app/options.hpp"
#include "app/replay.hpp"
#include "app/trace.hpp"
#include "content/game_data.hpp"
#include "engine/engine.hpp"
#include "game/objects.hpp"
#include "platform/sdl/png.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kExitError = 2;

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
      std::fputs(out.c_str(), stdout);
      return 0;
    case app::ParseOutcome::exit_error:
      return fail(error);
    case app::ParseOutcome::run:
      break;
  }

  // A replay is an input script that a recording wrote: its seed and keys give the same run.
  if (!opt.replay_file.empty())
    opt.input_file = opt.replay_file;
  app::Script script;
  if (!opt.input_file.empty()) {
    std::ifstream in(opt.input_file, std::ios::binary);
    if (!in)
      return fail(opt.input_file + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (!app::parse_script(text.str(), script, error)) {
      return fail(opt.input_file + ": " + error);
    }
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

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> record_file(nullptr, std::fclose);
  if (!opt.record_file.empty()) {
    // Opened now, so that a path that cannot be written is reported before the game starts.
    record_file.reset(std::fopen(opt.record_file.c_str(), "wb"));
    if (!record_file)
      return fail(opt.record_file + ": cannot be written");
  }

  std::FILE* trace_out = nullptr;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace_file(nullptr, std::fclose);
  if (opt.trace_file == "-") {
    trace_out = stdout;
  } else if (!opt.trace_file.empty()) {
    trace_file.reset(std::fopen(opt.trace_file.c_str(), "wb"));
    if (!trace_file)
      return fail(opt.trace_file + ": cannot be written");
    trace_out = trace_file.get();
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
  if (record_file) {
    recorder = std::make_unique<app::RecordingInput>(*input);
    input = recorder.get();
  }
  engine::Engine game(data, game::object_table(), machine->platform(*input), eo);

  std::unique_ptr<app::TraceWriter> trace;
  if (trace_out != nullptr) {
    trace = std::make_unique<app::TraceWriter>(trace_out);
    game.on_frame_end = [&trace](const engine::Engine& e) { trace->write(e); };
  }

  game.start();
  while (game.run_frame()) {
    if (opt.frames && game.frame() >= *opt.frames)
      break;
  }
  if (trace && !trace->flush())
    return fail(opt.trace_file + ": write failed");
  if (recorder) {
    std::string text = app::to_script(eo.seed, recorder->events());
    text += "# recorded " + std::to_string(game.frame()) + " frames\n";
    if (std::fwrite(text.data(), 1, text.size(), record_file.get()) != text.size() ||
        std::fflush(record_file.get()) != 0)
      return fail(opt.record_file + ": write failed");
  }
  platform::sdl::Canvas* picture = machine->picture();
  if (picture != nullptr && !opt.screenshot_file.empty()) {
    engine::Image shot;
    if (!picture->read_pixels(shot, error))
      return fail(opt.screenshot_file + ": " + error);
    if (!platform::sdl::write_png(opt.screenshot_file, shot, error))
      return fail(error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
