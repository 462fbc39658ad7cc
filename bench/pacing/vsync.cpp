// Display-paced steps measured on simulated displays (there is no display on the build machines):
// the engine's Pacer on a sim::SimulatedDisplay at 50 to 144 Hz, paced three ways,
// ten simulated minutes each, every frame's work and drawing taking 0.5 to 2.5 ms. Prints a
// Markdown table: per minute, the steps shown for an extra refresh (twice, at 60 Hz) and the steps
// never shown, and the mean step rate. Then a second table for displays as real machines have
// them: swap chains that queue 1 to 3 pictures, blanks starting at 16 phases over a period and
// drifting, and one sleep, wait or frame's work in a hundred ending 2 to 6 ms late; each row
// the worst of its phases. Takes a few seconds; needs no display.
//
//   bench_vsync [--minutes N] [--sweep-minutes N] [--seed N]

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pacing.hpp"
#include "sim/simulated_display.hpp"

namespace {

enum class Mode { clock_no_vsync, clock_vsync, display };

const char* label(Mode m) {
  switch (m) {
    case Mode::clock_no_vsync:
      return "clock, no vsync";
    case Mode::clock_vsync:
      return "clock, vsync";
    case Mode::display:
      return "display (`--vsync`)";
  }
  return "";
}

struct Result {
  double extra_per_minute = 0;
  double never_per_minute = 0;
  double steps_per_second = 0;
  double by_display = 0;  // the share of steps the display paced
  int refreshes_per_step = 0;
  bool presents_wait = false;  // at the end
};

constexpr int kRate = 60;

// The real machine's display: what the plain one leaves out.
struct Real {
  int queue = 0;
  double phase = 0.0;
  bool rough = false;  // drift and late wake-ups
};

// A step shown for fewer refreshes than the rate's whole share (but shown).
int short_of(const std::vector<int>& times, std::uint64_t last, int fewest) {
  int n = 0;
  for (std::uint64_t f = 2; f < last; ++f)
    n += times[f] > 0 && times[f] < fewest ? 1 : 0;
  return n;
}

Result run(double hz, Mode mode, int minutes, std::uint64_t seed, const Real& real = {},
           double* short_per_minute = nullptr) {
  sim::SimulatedDisplay::Settings s;
  s.hz = hz;
  s.vsync = mode != Mode::clock_no_vsync;
  s.seed = seed;
  s.queue = real.queue;
  s.phase = real.phase;
  if (real.rough) {
    s.drift_ppm = 100.0;
    s.drift_period_s = 60.0;
    s.late_share = 0.01;
    s.late_ns = 2'000'000;
  }
  sim::SimulatedDisplay display(s);
  engine::Pacer pacer;
  const std::int64_t end = static_cast<std::int64_t>(minutes) * 60'000'000'000;
  std::vector<std::int64_t> starts;
  std::uint64_t frame = 0;
  double by_display = 0;
  while (display.now_ns() < end) {
    const std::int64_t t =
        mode == Mode::display ? pacer.wait(display, display, kRate) : pacer.wait(display, kRate);
    starts.push_back(t);
    by_display += pacer.refresh().step_by_display() ? 1 : 0;
    ++frame;
    // A frame's work and drawing: 0.5 to 2.5 ms.
    display.work(500'000 + static_cast<std::int64_t>(display.uniform() * 2'000'000.0));
    display.present(frame);
  }
  Result r;
  // Measured from the first frame after the probe, so start-up does not count.
  const std::size_t first = 1;
  r.steps_per_second = static_cast<double>(starts.size() - 1 - first) * 1e9 /
                       static_cast<double>(starts.back() - starts[first]);
  // The most refreshes a step may be shown for: the rate's whole share, rounded up with real
  // displays (two or three at 144 Hz), to the nearest on the plain ones as ever.
  const int nominal = real.rough ? std::max(1, static_cast<int>(std::ceil(hz / kRate - 1e-9)))
                                 : std::max(1, static_cast<int>(std::lround(hz / kRate)));
  std::vector<int> times(frame + 1, 0);
  const std::vector<std::uint64_t> shown = display.frames_at_blanks();
  for (std::uint64_t f : shown)
    ++times[f];
  // The first frame and the one on screen at the end are cut short; those after it are still in
  // the swap chain's queue.
  const std::uint64_t last = real.queue > 0 && !shown.empty() ? shown.back() : frame;
  int extra = 0, never = 0;
  for (std::uint64_t f = 2; f < last; ++f) {
    if (times[f] == 0)
      ++never;
    else if (times[f] > nominal)
      ++extra;
  }
  if (short_per_minute != nullptr)
    *short_per_minute =
        static_cast<double>(short_of(times, last, std::max(1, static_cast<int>(hz / kRate)))) /
        minutes;
  r.extra_per_minute = static_cast<double>(extra) / minutes;
  r.never_per_minute = static_cast<double>(never) / minutes;
  r.by_display = by_display / static_cast<double>(starts.size());
  r.refreshes_per_step = nominal;
  r.presents_wait = mode != Mode::clock_no_vsync && !pacer.refresh().holds_back();
  return r;
}

// The real displays' table: each rate and queue over kPhases phases, the worst of them.
void sweep(int minutes, std::uint64_t seed) {
  constexpr int kPhases = 16;
  const double rates[] = {59.94, 60.0, 119.88, 120.0, 144.0};
  std::printf(
      "| display | swap queue | phases | steps shown an extra refresh / min | steps shown a "
      "refresh short / min | steps never shown / min | step rate | paced by |\n");
  std::printf("| ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |\n");
  for (double hz : rates) {
    for (int queue = 0; queue <= 3; ++queue) {
      double extra = 0, shortest = 0, never = 0, slowest = 1e9, fastest = 0;
      int by_display = 0, refreshes = 0;
      for (int p = 0; p < kPhases; ++p) {
        const Real real{queue, static_cast<double>(p) / kPhases, true};
        double short_per_minute = 0;
        const Result r = run(hz, Mode::display, minutes, seed + static_cast<std::uint64_t>(p), real,
                             &short_per_minute);
        extra = std::max(extra, r.extra_per_minute);
        shortest = std::max(shortest, short_per_minute);
        never = std::max(never, r.never_per_minute);
        slowest = std::min(slowest, r.steps_per_second);
        fastest = std::max(fastest, r.steps_per_second);
        by_display += r.by_display > 0.5 ? 1 : 0;
        refreshes = r.refreshes_per_step;
      }
      std::string by = "the clock";
      if (by_display == kPhases)
        by = "the display, " + std::to_string(refreshes) + " refresh" +
             (refreshes > 1 ? "es" : "") + " a step";
      else if (by_display > 0)
        by = "the display in " + std::to_string(by_display) + " phases, the clock in " +
             std::to_string(kPhases - by_display);
      char rate[64];
      if (fastest - slowest < 0.0005)
        std::snprintf(rate, sizeof rate, "%.3f / s", slowest);
      else
        std::snprintf(rate, sizeof rate, "%.3f - %.3f / s", slowest, fastest);
      std::printf("| %.2f Hz | %s | %d | %.1f | %.1f | %.1f | %s | %s |\n", hz,
                  queue == 0 ? "none" : std::to_string(queue).c_str(), kPhases, extra, shortest,
                  never, rate, by.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 10;
  int sweep_minutes = 2;
  std::uint64_t seed = 1;
  CLI::App cli{"Display-paced steps on simulated displays: a table for docs/benchmarks.md.",
               "bench_vsync"};
  cli.add_option("--minutes", minutes, "minutes simulated on each display (10)")
      ->check(CLI::PositiveNumber);
  cli.add_option("--sweep-minutes", sweep_minutes, "minutes of each step of the sweep (2)")
      ->check(CLI::PositiveNumber);
  cli.add_option("--seed", seed, "the simulated displays' random seed (1)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : 2;
  }
  const double rates[] = {50.0, 59.94, 60.0, 60.05, 75.0, 119.88, 120.0, 144.0};
  std::printf(
      "| display | pacing | steps shown an extra refresh / min | steps never shown / min | mean "
      "step rate | paced by |\n");
  std::printf("| ---: | --- | ---: | ---: | ---: | --- |\n");
  for (double hz : rates) {
    for (Mode m : {Mode::clock_no_vsync, Mode::clock_vsync, Mode::display}) {
      const Result r = run(hz, m, minutes, seed);
      std::string by = "the clock";
      if (r.by_display > 0.5)
        by = "the display, " + std::to_string(r.refreshes_per_step) + " refresh" +
             (r.refreshes_per_step > 1 ? "es" : "") + " a step";
      else if (m != Mode::clock_no_vsync && !r.presents_wait)
        by = "the clock; presents stop waiting";
      std::printf("| %.2f Hz | %s | %.1f | %.1f | %.3f / s (%+.2f %%) | %s |\n", hz, label(m),
                  r.extra_per_minute, r.never_per_minute, r.steps_per_second,
                  (r.steps_per_second / kRate - 1.0) * 100.0, by.c_str());
    }
  }
  std::printf("\n");
  sweep(sweep_minutes, seed);
  return 0;
}
