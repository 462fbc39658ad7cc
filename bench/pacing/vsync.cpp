// Display-paced steps measured on simulated displays (there is no display on the build machines):
// the engine's Pacer on a sim::SimulatedDisplay at 50 to 144 Hz, paced three ways,
// ten simulated minutes each, every frame's work and drawing taking 0.5 to 2.5 ms. Prints a
// Markdown table: per minute, the steps shown for an extra refresh (twice, at 60 Hz) and the steps
// never shown, and the mean step rate. Takes well under a second; needs no display.
//
//   bench_vsync [--minutes N] [--seed N]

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

Result run(double hz, Mode mode, int minutes, std::uint64_t seed) {
  sim::SimulatedDisplay::Settings s;
  s.hz = hz;
  s.vsync = mode != Mode::clock_no_vsync;
  s.seed = seed;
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
  const int nominal = std::max(1, static_cast<int>(std::lround(hz / kRate)));
  std::vector<int> times(frame + 1, 0);
  for (std::uint64_t f : display.frames_at_blanks())
    ++times[f];
  int extra = 0, never = 0;
  for (std::uint64_t f = 2; f < frame; ++f) {  // the first and the last frames are cut short
    if (times[f] == 0)
      ++never;
    else if (times[f] > nominal)
      ++extra;
  }
  r.extra_per_minute = static_cast<double>(extra) / minutes;
  r.never_per_minute = static_cast<double>(never) / minutes;
  r.by_display = by_display / static_cast<double>(starts.size());
  r.refreshes_per_step = nominal;
  r.presents_wait = mode != Mode::clock_no_vsync && !pacer.refresh().holds_back();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 10;
  std::uint64_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--minutes") == 0)
      minutes = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = std::strtoull(argv[i + 1], nullptr, 10);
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
  return 0;
}
