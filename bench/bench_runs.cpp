// Run codes: how many characters a run takes, against the length of play and how often the keys
// change (the counter "chars"), and what encoding, decoding and verifying cost. See
// docs/run-codes.md for the figures.

#include <benchmark/benchmark.h>

#include <random>

#include "app/best_time.hpp"
#include "runs/play.hpp"
#include "runs/run_code.hpp"
#include "sim/files.hpp"
#include "sim/harness.hpp"
#include "sim/human_keys.hpp"

namespace {

std::uint64_t shipped_hash() {
  static const std::uint64_t hash =
      app::game_data_hash(sim::read_file(std::string(DRIFTMARK_DATA_DIR) + "/game.json"));
  return hash;
}

// A code of `seconds` of play with `changes` key changes a second, as the game writes it.
runs::RunCode code_of_play(std::uint64_t seconds, double changes) {
  runs::RunCode code;
  code.seed = 0x9e3779b97f4a7c15ull;
  code.data_hash = shipped_hash();
  code.frames = seconds * 60;
  code.events = sim::human_keys(seconds, code.frames, changes);
  const runs::Played p =
      runs::play(sim::shipped_data(), code.seed, false, code.events, code.frames, {});
  code.best = p.best;
  code.checks = p.checks;
  return code;
}

// Arguments: seconds of play, key changes a second.
void BM_CodeSize(benchmark::State& state) {
  const runs::RunCode code =
      code_of_play(static_cast<std::uint64_t>(state.range(0)), static_cast<double>(state.range(1)));
  std::size_t chars = 0;
  for (auto _ : state) {
    const std::string text = runs::encode(code);
    chars = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["events"] = static_cast<double>(code.events.size());
}
BENCHMARK(BM_CodeSize)
    ->ArgsProduct({{180, 600}, {2, 4, 8}})
    ->ArgNames({"seconds", "changes"})
    ->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state) {
  const std::string text = runs::encode(code_of_play(600, 4));
  runs::RunCode code;
  std::string error;
  for (auto _ : state)
    benchmark::DoNotOptimize(runs::decode(text, code, error));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMicrosecond);

// Ten minutes of play verified: the whole replay.
void BM_Verify(benchmark::State& state) {
  const runs::RunCode code = code_of_play(600, 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(runs::verify(code, sim::shipped_data(), shipped_hash()));
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
