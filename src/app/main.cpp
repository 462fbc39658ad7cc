// driftmark: loads the data directory, picks the platform and runs frames until the game ends.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/options.hpp"
#include "app/trace.hpp"
#include "content/game_data.hpp"
#include "content/game_objects.hpp"
#include "engine/engine.hpp"
#include "platform/headless/headless.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kExitError = 2;

fs::path executable_dir(const char* argv0) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec)
    return self.parent_path();
  return fs::absolute(argv0, ec).parent_path();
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

  platform::headless::Script script;
  if (!opt.input_file.empty()) {
    std::ifstream in(opt.input_file, std::ios::binary);
    if (!in)
      return fail(opt.input_file + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (!platform::headless::parse_script(text.str(), script, error)) {
      return fail(opt.input_file + ": " + error);
    }
  }

  const fs::path data_dir =
      opt.data_dir.empty() ? executable_dir(argv[0]) / "data" : fs::path(opt.data_dir);
  engine::GameData data;
  try {
    data = content::load_game_data(data_dir, content::game_requirements());
  } catch (const content::LoadError& e) {
    return fail(e.what());
  }

  if (!opt.headless) {
    return fail("this build has no window yet; run with --headless");
  }

  engine::EngineOptions eo;
  if (opt.seed) {
    eo.seeded = true;
    eo.seed = *opt.seed;
  } else if (script.has_seed) {
    eo.seeded = true;
    eo.seed = script.seed;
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

  platform::headless::Clock clock;
  platform::headless::ScriptInput input(script.events);
  platform::headless::Audio audio(clock, data.sounds);
  platform::headless::Window window;
  platform::headless::NullRenderer renderer;
  engine::Engine game(data, content::game_objects(), {clock, input, audio, window, renderer}, eo);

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
