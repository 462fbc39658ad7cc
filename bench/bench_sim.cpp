// Headless simulation throughput: the whole shipped game, frame after frame, with the soak test's
// random keys from a fixed seed, with and without the trace.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/input_script.hpp"
#include "app/trace.hpp"
#include "content/game_data.hpp"
#include "engine/engine.hpp"
#include "game/objects.hpp"
#include "harness.hpp"
#include "platform/headless/headless.hpp"
#include "random_keys.hpp"

namespace {

using testing_support::shipped_data;

// The game on the headless platform, as the executable runs it with --headless.
struct HeadlessGame {
  explicit HeadlessGame(std::uint64_t seed)
      : audio(clock, shipped_data().sounds),
        game(shipped_data(), game::object_table(), {clock, input, audio, window, renderer},
             {true, seed}),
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
  testing_support::RandomKeys player;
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

void BM_FramesWithTrace(benchmark::State& state) {
  HeadlessGame g(1);
  std::string line;  // reused, as the trace writer reuses its buffer
  std::size_t bytes = 0;
  g.game.on_frame_end = [&](const engine::Engine& e) {
    line.clear();
    app::append_trace_line(line, e);
    bytes += line.size();
  };
  for (auto _ : state)
    g.frame();
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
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
