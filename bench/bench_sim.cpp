// Headless simulation throughput: the whole shipped game, frame after frame, with the soak test's
// random keys from a fixed seed, with and without the trace; and the game in rooms of many placed
// lines.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "app/files.hpp"
#include "app/trace_writer.hpp"
#include "content/game_data.hpp"
#include "content/names.hpp"
#include "engine/engine.hpp"
#include "game/objects.hpp"
#include "platform/headless/headless.hpp"
#include "record/input_script.hpp"
#include "record/trace.hpp"
#include "sim/harness.hpp"
#include "sim/random_keys.hpp"

namespace {

using sim::shipped_data;

// The shipped data with `lines` lines in place of the room's five: half of each kind, as long as
// the shipped ones, at places drawn by a fixed-seed generator.
engine::GameData lined_data(int lines) {
  engine::GameData data = shipped_data();
  engine::Room& room = data.rooms[static_cast<std::size_t>(data.start_room)];
  std::mt19937_64 rng(7);
  for (engine::Layer& layer : room.layers) {
    if (layer.instances.empty() || layer.instances.front().object != content::obj_lines)
      continue;
    layer.instances.clear();
    for (int i = 0; i < lines; ++i) {
      engine::PlacedInstance p{i % 2 == 0 ? content::obj_lines : content::obj_lines1,
                               static_cast<double>(rng() % 640), static_cast<double>(rng() % 360)};
      (i % 2 == 0 ? p.image_yscale : p.image_xscale) = i % 2 == 0 ? 37 : 40;
      layer.instances.push_back(p);
    }
  }
  return data;
}

// The game on the headless platform, as the executable runs it with --headless.
struct HeadlessGame {
  explicit HeadlessGame(std::uint64_t seed, const engine::GameData& data = shipped_data())
      : audio(clock, data.sounds),
        game(data, game::object_table(), {clock, input, audio, window, renderer}, {true, seed}),
        player(seed) {
    game.start();
  }

  void frame() {
    player.before_frame(game.keyboard());
    game.run_frame();
  }

  platform::headless::Clock clock;
  app::ScriptInput input;
  platform::headless::Audio audio;
  platform::headless::Window window;
  platform::headless::NullRenderer renderer;
  engine::Engine game;
  sim::RandomKeys player;
};

void BM_Frames(benchmark::State& state) {
  HeadlessGame g(1);
  for (auto _ : state)
    g.frame();
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frames);

// Many lines: the player touches one in most runs' first frames, so rooms restart often, as they
// would for anyone playing such a room.
void BM_PlacedLines(benchmark::State& state) {
  const engine::GameData data = lined_data(static_cast<int>(state.range(0)));
  HeadlessGame g(1, data);
  for (auto _ : state)
    g.frame();
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlacedLines)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// With the trace as the game writes it: each line from the one before, in blocks, to /dev/null.
void BM_FramesWithTrace(benchmark::State& state) {
  HeadlessGame g(1);
  app::OutputFile file;
  std::string error;
  if (!file.open("/dev/null", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  app::TraceWriter writer(file);
  g.game.on_frame_end = [&writer](const engine::Engine& e) { writer.write(e); };
  for (auto _ : state)
    g.frame();
  writer.flush();
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramesWithTrace);

// An hour of play at 60 frames a second, from the game's start.
void BM_HourOfPlay(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessGame g(static_cast<std::uint64_t>(state.iterations()) + 1);
    for (int i = 0; i < 216'000; ++i)
      g.frame();
    benchmark::DoNotOptimize(g.game.frame());
  }
}
BENCHMARK(BM_HourOfPlay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
