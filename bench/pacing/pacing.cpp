// Frame pacing of the real loop, measured side by side with three reference loops that run at
// the same time on the same (shared, noisy) machine, and the start-up of the game beside a bare
// SDL program.
//
//   bench_pacing loop KIND [--draw] [--freeze] [--frames N] [--start-at NS] [--data DIR]
//       one loop; prints one line of figures. KIND: game, sdl_delay, nanosleep, sleep95.
//   bench_pacing side-by-side [--draw] [--freeze] [--frames N] [--data DIR]
//       the four loops as four processes started together; prints a Markdown table.
//   bench_pacing startup [--runs N] [--probe LIB] [--label TEXT] [--frame-present K]
//                        -- PROGRAM ARGS... [--and [--label TEXT] [--frame-present K]
//                        -- PROGRAM ARGS...]...
//       runs each PROGRAM N times, taking turns (one run of each, then the next round), so that
//       all see the same load; prints a Markdown row of medians for each: exec to the first
//       present and to the K-th (seen by the probe library, preloaded), whole process, its CPU
//       time (user and system), peak RSS.
//
// Frame start timestamps are CLOCK_MONOTONIC nanoseconds. In the game they are taken in the
// engine's Input::poll, which the engine calls right after pacing.

#include <SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "content/game_data.hpp"
#include "engine/api.hpp"
#include "engine/engine.hpp"
#include "engine/pacing.hpp"
#include "game/objects.hpp"
#include "platform/headless/headless.hpp"
#include "platform/sdl/clock.hpp"
#include "platform/sdl/display.hpp"
#include "platform/sdl/events.hpp"
#include "platform/sdl/mixer.hpp"

namespace {

// Nanoseconds in a second. Times are carried as 64-bit nanosecond counts and turned into
// microseconds or milliseconds, as doubles, only where figures and start_once work out their
// results.
constexpr std::int64_t kSecond = 1'000'000'000;

std::int64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

// Sleeps to a point on the same clock that mono_ns reads. The deadline is absolute, so a wait
// broken by a signal is taken up again with the same ts and gains no lateness. clock_nanosleep
// returns its error instead of setting errno, hence the direct comparison with EINTR. A time
// already past returns at once.
void sleep_until_abs(std::int64_t t) {
  timespec ts{static_cast<time_t>(t / kSecond), static_cast<long>(t % kSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void sleep_rel(std::int64_t ns) {
  if (ns <= 0)
    return;
  timespec ts{static_cast<time_t>(ns / kSecond), static_cast<long>(ns % kSecond)};
  // nanosleep writes the time still left back into ts, so after a signal the loop sleeps the rest
  // and not the whole span again.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

// CPU time used so far, user and system together. The values are running totals, so they mean
// something only as a difference of two readings.
struct Cpu {
  std::int64_t self_ns = 0;
  std::int64_t thread_ns = 0;
};

std::int64_t rusage_ns(int who) {
  rusage ru{};
  getrusage(who, &ru);
  const auto tv = [](const timeval& t) {
    return static_cast<std::int64_t>(t.tv_sec) * kSecond +
           static_cast<std::int64_t>(t.tv_usec) * 1000;
  };
  return tv(ru.ru_utime) + tv(ru.ru_stime);
}

Cpu cpu_now() {
  // RUSAGE_THREAD covers just the calling thread, so both readings of a pair must be made on the
  // thread that runs the loop.
  return {rusage_ns(RUSAGE_SELF), rusage_ns(RUSAGE_THREAD)};
}

// ---------------------------------------------------------------------------------------------
// Figures of one loop.

struct Figures {
  std::string kind;
  // One less than the number of timestamps, since a period lies between two frame starts.
  std::int64_t periods = 0;
  double nominal_us = 0;
  // Signed: negative when the loop runs faster than the nominal rate. Early and late frames cancel
  // out here, so it shows drift and not jitter.
  double mean_err_pct = 0;
  // Percentiles of the absolute deviation from the nominal period, so a frame 3 us early counts
  // the same as one 3 us late.
  double p50_us = 0, p90_us = 0, p99_us = 0, max_us = 0;
  double cpu_us = 0;         // whole process, per frame
  double thread_cpu_us = 0;  // the looping thread, per frame
  double start_late_ms = 0;  // how late the first frame began after the common start
};

// Nearest-rank percentile of values already in ascending order, with q from 0 to 1. Ten values at
// q = 0.5 give rank 5, which is index 4. The rank is kept between 1 and the size, so q = 0 reads
// the first value instead of stepping before it.
double percentile(const std::vector<double>& sorted, double q) {
  if (sorted.empty())
    return 0;
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// Turns the frame starts of one loop into its figures. The stamps must be in time order, and
// before and after must enclose the same frames, because the CPU difference is shared out over the
// periods between the stamps.
Figures figures(const std::string& kind, const std::vector<std::int64_t>& stamps, int rate,
                const Cpu& before, const Cpu& after, std::int64_t start_at) {
  Figures f;
  f.kind = kind;
  f.nominal_us = 1e6 / rate;
  // No period can be formed from fewer than two stamps, so only the kind and the nominal period
  // are filled in and the rest stays zero.
  if (stamps.size() < 2)
    return f;
  f.periods = static_cast<std::int64_t>(stamps.size()) - 1;
  std::vector<double> dev;
  dev.reserve(stamps.size());
  // At 60 frames a second the nominal period is 16,666.667 us, so two stamps 16,670,000 ns apart
  // give a deviation of about 3.333 us.
  for (std::size_t i = 1; i < stamps.size(); ++i)
    dev.push_back(std::abs(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e3 - f.nominal_us));
  std::sort(dev.begin(), dev.end());
  // The periods between first and last stamp add up to their distance, so the two end stamps are
  // enough for the mean.
  const double mean_us =
      static_cast<double>(stamps.back() - stamps.front()) / 1e3 / static_cast<double>(f.periods);
  f.mean_err_pct = (mean_us - f.nominal_us) / f.nominal_us * 100.0;
  f.p50_us = percentile(dev, 0.50);
  f.p90_us = percentile(dev, 0.90);
  f.p99_us = percentile(dev, 0.99);
  f.max_us = dev.back();
  const auto frames = static_cast<double>(f.periods);
  f.cpu_us = static_cast<double>(after.self_ns - before.self_ns) / 1e3 / frames;
  f.thread_cpu_us = static_cast<double>(after.thread_ns - before.thread_ns) / 1e3 / frames;
  // A start_at of zero means that no common start was asked for, and then there is no lateness to
  // report.
  f.start_late_ms = start_at > 0 ? static_cast<double>(stamps.front() - start_at) / 1e6 : 0;
  return f;
}

// Writes the figures as key=value words parted by spaces, the form in which a loop process hands
// them to side_by_side. The keys must match those from_line looks up, and a value must hold no
// space.
std::string to_line(const Figures& f) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "kind=%s periods=%lld nominal_us=%.3f mean_err_pct=%.6f p50_us=%.3f p90_us=%.3f "
                "p99_us=%.3f max_us=%.3f cpu_us=%.3f thread_cpu_us=%.3f start_late_ms=%.3f",
                f.kind.c_str(), static_cast<long long>(f.periods), f.nominal_us, f.mean_err_pct,
                f.p50_us, f.p90_us, f.p99_us, f.max_us, f.cpu_us, f.thread_cpu_us, f.start_late_ms);
  return buf;
}

bool from_line(const std::string& line, Figures& f) {
  std::map<std::string, std::string> kv;
  std::istringstream in(line);
  std::string tok;
  while (in >> tok) {
    const auto eq = tok.find('=');
    if (eq != std::string::npos)
      kv[tok.substr(0, eq)] = tok.substr(eq + 1);
  }
  // These two keys stand for a whole line: without them the text is taken as no result at all.
  // Another key that is absent reads as zero.
  if (!kv.count("kind") || !kv.count("p99_us"))
    return false;
  const auto d = [&](const char* k) { return kv.count(k) ? std::atof(kv[k].c_str()) : 0.0; };
  f.kind = kv["kind"];
  f.periods = std::atoll(kv["periods"].c_str());
  f.nominal_us = d("nominal_us");
  f.mean_err_pct = d("mean_err_pct");
  f.p50_us = d("p50_us");
  f.p90_us = d("p90_us");
  f.p99_us = d("p99_us");
  f.max_us = d("max_us");
  f.cpu_us = d("cpu_us");
  f.thread_cpu_us = d("thread_cpu_us");
  f.start_late_ms = d("start_late_ms");
  return true;
}

// ---------------------------------------------------------------------------------------------
// The reference loops. The nanosleep and 95 % loops keep their deadlines with the engine's own
// Pacer, so only the wait differs from the game's.

class NanosleepClock final : public engine::Clock {
 public:
  std::int64_t now_ns() override { return mono_ns(); }
  // The time left is worked out from a fresh clock reading and slept in one go. Whatever the
  // system adds to the sleep shows up as lateness. A deadline already past gives a negative span,
  // which sleep_rel ignores.
  void sleep_until(std::int64_t deadline) override { sleep_rel(deadline - mono_ns()); }
};

class Sleep95Clock final : public engine::Clock {
 public:
  std::int64_t now_ns() override { return mono_ns(); }
  // Sleeps most of the time left and burns the rest in a busy loop. With 16,000,000 ns left it
  // sleeps 15,200,000 and spins about 800,000, less whatever the sleep overran. This buys
  // precision with CPU time, which is why it is the yardstick for the p99 goal.
  void sleep_until(std::int64_t deadline) override {
    const std::int64_t left = deadline - mono_ns();
    sleep_rel(left * 95 / 100);
    while (mono_ns() < deadline) {
    }
  }
};

struct Options {
  std::string kind;
  bool draw = false;
  bool freeze = false;
  // One more than the periods wanted. With --freeze a period is a second, so this default would
  // run for an hour; pass --frames there.
  int frames = 3601;  // 3,600 periods
  // A CLOCK_MONOTONIC time at which the loop begins, or zero to begin at once.
  std::int64_t start_at = 0;
  std::string data_dir = DRIFTMARK_DATA_DIR;
};

Figures run_pacer_reference(const Options& o, engine::Clock& clock, int rate) {
  std::vector<std::int64_t> stamps;
  // Reserved beforehand, so that growing the vector never costs time inside a measured frame.
  stamps.reserve(static_cast<std::size_t>(o.frames));
  engine::Pacer pacer;
  if (o.start_at > 0)
    sleep_until_abs(o.start_at);
  const Cpu before = cpu_now();
  for (int i = 0; i < o.frames; ++i) {
    // The wait comes before the stamp, so a stamp marks the moment the frame's work could begin,
    // as in the game.
    pacer.wait(clock, rate);
    stamps.push_back(mono_ns());
  }
  const Cpu after = cpu_now();
  return figures(o.kind, stamps, rate, before, after, o.start_at);
}

// The plain loop of many small games: measure the frame in whole milliseconds, then
// SDL_Delay(16 - elapsed).
Figures run_sdl_delay(const Options& o, int rate) {
  SDL_Init(SDL_INIT_TIMER);
  // Whole milliseconds only: 1000 / 60 gives 16, while the nominal period stays 16.667 ms. The
  // difference shows in this loop's mean period error.
  const auto period_ms = static_cast<Uint32>(1000 / rate);
  std::vector<std::int64_t> stamps;
  stamps.reserve(static_cast<std::size_t>(o.frames));
  if (o.start_at > 0)
    sleep_until_abs(o.start_at);
  const Cpu before = cpu_now();
  for (int i = 0; i < o.frames; ++i) {
    const Uint32 t0 = SDL_GetTicks();
    stamps.push_back(mono_ns());
    // The last stamp closes the last period. Another delay after it would be measured by nothing.
    if (i + 1 == o.frames)
      break;
    const Uint32 elapsed = SDL_GetTicks() - t0;
    // Both values are unsigned, so a frame that took longer than the period must skip the
    // subtraction, which would wrap round to a huge delay.
    if (elapsed < period_ms)
      SDL_Delay(period_ms - elapsed);
  }
  const Cpu after = cpu_now();
  SDL_Quit();
  return figures(o.kind, stamps, rate, before, after, o.start_at);
}

// ---------------------------------------------------------------------------------------------
// The game.

// Takes the frame's start time, then hands on to the real input.
class StampingInput final : public engine::Input {
 public:
  // Keeps references only: the real input and the vector of stamps must outlive this object.
  StampingInput(engine::Input& inner, std::vector<std::int64_t>& stamps)
      : inner_(inner), stamps_(stamps) {}
  void poll(std::uint64_t frame, engine::Keyboard& keyboard) override {
    // Stamped before the real poll, so the time spent taking events falls into the frame and does
    // not shift its start.
    stamps_.push_back(mono_ns());
    inner_.poll(frame, keyboard);
  }
  bool quit_requested() override { return inner_.quit_requested(); }

 private:
  engine::Input& inner_;
  std::vector<std::int64_t>& stamps_;
};

// The shipped room without its lines, so nothing ends the run and the speed stays 60. The
// assets are the shipped ones.
engine::GameData room_without_lines(const std::string& dir) {
  std::ifstream in(dir + "/game.json", std::ios::binary);
  // A file that cannot be read or parsed makes this throw; run_game catches it and reports the
  // message.
  nlohmann::json doc = nlohmann::json::parse(in);
  for (auto& room : doc["rooms"])
    for (auto& layer : room["layers"]) {
      auto& list = layer["instances"];
      // Made an array explicitly, because a layer whose instances are all lines must end up as an
      // empty list and not as null.
      nlohmann::json kept = nlohmann::json::array();
      for (auto& inst : list) {
        const std::string object = inst["object"];
        if (object != "obj_lines" && object != "obj_lines1")
          kept.push_back(inst);
      }
      list = kept;
    }
  // The edited document goes back through the ordinary parser as text, so the room is built and
  // checked the same way as from the file. The directory is handed on with it.
  return content::parse_game_data(doc.dump(), dir, game::requirements());
}

// The freeze after a touch, made to last: the controller's Step sets the speed the failure sets
// (1.5, paced as one frame a second) after doing its own work.
engine::Handler g_control_step = nullptr;
void frozen_control_step(engine::Ctx& ctx) {
  if (g_control_step != nullptr)
    g_control_step(ctx);
  // Called after the original Step so that this speed has the last word in the handler, whatever
  // the Step set.
  ctx.game_set_speed(1.5, 0);
}

// The object table with the controller's Step wrapped. It is built on the first call and static,
// so the reference stays good for as long as the process runs an engine on it.
const engine::ObjectTable& freeze_table() {
  static const engine::ObjectTable table = [] {
    engine::ObjectTable t = game::object_table();
    // The original must be saved before it is replaced. The other way round, frozen_control_step
    // would call itself without end.
    g_control_step = t[content::obj_control].step;
    t[content::obj_control].step = frozen_control_step;
    return t;
  }();
  return table;
}

// Sets up the real window, clock, input and sound around the engine and measures its frames. The
// objects are declared before the engine that is given them, so they are destroyed after it.
// Returns 0 with the figures in out, or 2 when the data or the window cannot be had.
int run_game(const Options& o, Figures& out) {
  engine::GameData data;
  try {
    data = room_without_lines(o.data_dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_pacing: %s\n", e.what());
    return 2;
  }
  const engine::Room& room = data.rooms[static_cast<std::size_t>(data.start_room)];
  std::string error;
  auto display = platform::sdl::Display::open(room.width, room.height, error);
  if (!display) {
    std::fprintf(stderr, "bench_pacing: %s\n", error.c_str());
    return 2;
  }
  platform::sdl::Clock clock(&display->events());
  platform::sdl::Input input(display->events());
  std::vector<std::int64_t> stamps;
  stamps.reserve(static_cast<std::size_t>(o.frames) + 8);
  StampingInput stamping(input, stamps);
  platform::sdl::Mixer mixer(data.sounds);
  std::unique_ptr<platform::headless::Audio> silent;
  engine::Audio* audio = &mixer;
  // Without a sound device the run goes on with the headless audio. Its figures then lack the
  // mixer's share of the process's CPU time.
  if (!mixer.open(error)) {
    std::fprintf(stderr, "bench_pacing: no sound (%s)\n", error.c_str());
    silent = std::make_unique<platform::headless::Audio>(clock, data.sounds);
    audio = silent.get();
  }
  platform::headless::NullRenderer null_renderer;
  // The window is opened either way; only with --draw do the engine's drawing calls reach it.
  engine::Renderer* renderer = o.draw ? static_cast<engine::Renderer*>(&display->canvas())
                                      : static_cast<engine::Renderer*>(&null_renderer);
  const engine::ObjectTable& table = o.freeze ? freeze_table() : game::object_table();
  engine::Engine game(data, table, {clock, stamping, *audio, *display, *renderer}, {true, 1});

  // Loading and opening are finished by now, so they stay out of the measurement. The engine's
  // start comes after the wait and so counts towards how late the first frame is.
  if (o.start_at > 0)
    sleep_until_abs(o.start_at);
  game.start();
  // The first frame does not wait; its start is the common start.
  const Cpu before = cpu_now();
  // The stamps count the frames, one for each poll. The loop also stops when the engine says it is
  // done, which leaves fewer periods than asked for.
  while (static_cast<int>(stamps.size()) < o.frames && game.run_frame()) {
  }
  const Cpu after = cpu_now();
  const int rate = engine::pacing_rate(game.speed());
  // Frozen, frame 1's Step already set the slow speed, so every period measured is one second.
  out = figures(o.kind, stamps, rate, before, after, o.start_at);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Side by side.

const char* label(const std::string& kind) {
  if (kind == "game")
    return "game (engine::Engine, sdl::Clock)";
  if (kind == "sdl_delay")
    return "ref (a) `SDL_Delay(16 - elapsed)`";
  if (kind == "nanosleep")
    return "ref (b) `nanosleep` to the deadline";
  if (kind == "sleep95")
    return "ref (c) sleep 95 %, spin the rest";
  // Points into the caller's string, so the result is good only while that string lives.
  return kind.c_str();
}

// Runs each loop in a process of its own, all aimed at one start time, and compares the game with
// the others. The monotonic clock is the same for each process, so the absolute time can be passed
// on the command line.
int side_by_side(const char* self, const Options& o) {
  const std::vector<std::string> kinds = {"game", "sdl_delay", "nanosleep", "sleep95"};
  // Time for the game to load its data and open its window before the common start.
  const std::int64_t start_at = mono_ns() + 1'500'000'000;
  struct Child {
    pid_t pid;
    int fd;
  };
  std::vector<Child> children;
  for (const std::string& kind : kinds) {
    int fds[2];
    if (pipe(fds) != 0)
      return 2;
    const pid_t pid = fork();
    if (pid == 0) {
      // The child's standard output becomes the pipe, so the line main prints at the end of loop
      // mode reaches the parent.
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<std::string> args = {self,
                                       "loop",
                                       kind,
                                       "--frames",
                                       std::to_string(o.frames),
                                       "--start-at",
                                       std::to_string(start_at),
                                       "--data",
                                       o.data_dir};
      if (o.draw)
        args.emplace_back("--draw");
      if (o.freeze)
        args.emplace_back("--freeze");
      std::vector<char*> argv;
      for (auto& a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      // Runs this same binary again, even when argv[0] is a bare name or a relative path. The
      // strings in args must stay alive until here, because argv only points at them.
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    // The parent must let go of its write end, or its read below would never see the end of the
    // output.
    close(fds[1]);
    children.push_back({pid, fds[0]});
  }
  std::vector<Figures> results;
  bool ok = true;
  for (const Child& c : children) {
    std::string text;
    char buf[4096];
    ssize_t n;
    // The children are read one after another although they run together. Each prints a single
    // short line, which the pipe holds until its turn comes.
    while ((n = read(c.fd, buf, sizeof buf)) > 0)
      text.append(buf, static_cast<std::size_t>(n));
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    Figures f;
    // A loop counts only if it exited normally, with status 0, and left a line that can be parsed.
    // After a failure the remaining children are still read and waited for.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !from_line(text, f)) {
      std::fprintf(stderr, "bench_pacing: a loop failed (%s)\n", text.c_str());
      ok = false;
      continue;
    }
    // A late start means that the loops did not share the machine for the whole run. It is
    // reported, but the figures are kept.
    if (f.start_late_ms > 50)
      std::fprintf(stderr, "bench_pacing: %s began %.1f ms after the common start\n",
                   f.kind.c_str(), f.start_late_ms);
    results.push_back(f);
  }
  // The fixed indices below hold only when each loop delivered: results then has the order of
  // kinds, with the game at 0 and the 95 % loop at 3.
  if (!ok)
    return 2;

  const Figures& game = results[0];
  const Figures& ref95 = results[3];
  std::printf(
      "| loop | periods | mean period error | p50 \\|dev\\| | p90 | p99 | max | CPU / frame "
      "(process) | CPU / frame (loop thread) |\n");
  std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  for (const Figures& f : results) {
    std::printf(
        "| %s | %lld | %+.4f %% | %.1f us | %.1f us | %.1f us | %.1f us | %.1f us | %.1f us |\n",
        label(f.kind), static_cast<long long>(f.periods), f.mean_err_pct, f.p50_us, f.p90_us,
        f.p99_us, f.max_us, f.cpu_us, f.thread_cpu_us);
  }
  // A reference figure of zero gives 0 instead of a division by zero. Otherwise 3 us against 6 us
  // gives 0.50.
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf(
      "\nGame as a ratio to each reference in the same run (below 1: the game is better):\n\n");
  std::printf(
      "| against | p50 | p90 | p99 | max | CPU / frame |\n| --- | ---: | ---: | ---: | ---: | ---: "
      "|\n");
  for (std::size_t i = 1; i < results.size(); ++i) {
    const Figures& r = results[i];
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", label(r.kind),
                ratio(game.p50_us, r.p50_us), ratio(game.p90_us, r.p90_us),
                ratio(game.p99_us, r.p99_us), ratio(game.max_us, r.max_us),
                ratio(game.cpu_us, r.cpu_us));
  }
  // The CPU goals are the loop thread's: the process adds the mixer's thread, which mixes the
  // sound whether the loop waits or not.
  const double cpu_goal = o.freeze ? 1000.0 : (o.draw ? 0.0 : 250.0);
  std::printf(
      "\nGoals: mean error under 0.05 %%: %s; p50 under 5 us: %s; p99 no worse than ref (c): %s",
      std::abs(game.mean_err_pct) < 0.05 ? "met" : "MISSED", game.p50_us < 5.0 ? "met" : "MISSED",
      game.p99_us <= ref95.p99_us ? "met" : "MISSED");
  // With --draw and no --freeze there is no CPU goal, and the clause is left out.
  if (cpu_goal > 0)
    std::printf("; loop thread CPU under %.0f us a frame: %s", cpu_goal,
                game.thread_cpu_us < cpu_goal ? "met" : "MISSED");
  std::printf(".\n");
  // A missed goal is only printed; the exit status does not show it.
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Start-up.

struct StartRun {
  // The present times stay at -1 when no such present was reported, which the caller must tell
  // apart from a real time.
  double present1_ms = -1, present2_ms = -1, total_ms = 0, cpu_ms = 0, rss_mb = 0;
  int status = 0;
};

// Runs the command once and measures it from just before the fork until it has been reaped. The
// probe reports over a pipe, while the program's own output is thrown away.
StartRun start_once(const std::vector<std::string>& cmd, const std::string& probe) {
  int fds[2];
  StartRun r;
  if (pipe(fds) != 0)
    return r;
  const std::int64_t t0 = mono_ns();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The probe is told to write to descriptor 3. If the pipe already sits there, it must not be
    // closed; otherwise it is moved there, for example from 4 once the read end at 3 has been
    // closed.
    if (fds[1] != 3) {
      dup2(fds[1], 3);
      close(fds[1]);
    }
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (!probe.empty()) {
      setenv("LD_PRELOAD", probe.c_str(), 1);
      setenv("PRESENT_PROBE_FD", "3", 1);
    }
    std::vector<char*> argv;
    for (const auto& a : cmd)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buf[1024];
  ssize_t n;
  // Reads until no process holds the write end any more, which is normally when the program ends.
  // Without a probe the text is just empty.
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage ru{};
  // wait4 gives the usage of this one child. RUSAGE_CHILDREN would add up the runs before it and
  // keep the largest RSS of them all.
  wait4(pid, &status, 0, &ru);
  const std::int64_t t1 = mono_ns();
  // Death by a signal becomes 128, so it too counts as a failed run.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  r.total_ms = static_cast<double>(t1 - t0) / 1e6;
  r.rss_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  r.cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
  std::istringstream in(text);
  std::string word;
  int index = 0;
  long long ns = 0;
  while (in >> word >> index >> ns) {
    // The probe's times are on the same clock as t0: with t0 at 5,000,000,000 and a present at
    // 5,120,000,000 the result is 120 ms, fork and exec included.
    const double ms = static_cast<double>(ns - t0) / 1e6;
    if (index == 1)
      r.present1_ms = ms;
    if (index == 2)
      r.present2_ms = ms;
  }
  return r;
}

// Takes a copy, so that sorting leaves the caller's values in their order. For an even count it is
// the mean of the middle two: 1, 2, 3, 4 give 2.5.
double median(std::vector<double> v) {
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One program of `startup`, and what its runs measured.
struct Started {
  std::string name = "program";
  int frame_present = 1;
  std::vector<std::string> cmd;
  // One value per measured run, but first and frame may hold fewer, since runs without that
  // present add nothing.
  std::vector<double> first, frame, total, cpu, rss;
};

int startup(int runs, const std::string& probe, std::vector<Started>& programs) {
  // The results of this first round are dropped.
  for (const Started& p : programs)
    start_once(p.cmd, probe);  // warm the page cache
  for (int i = 0; i < runs; ++i) {
    for (Started& p : programs) {
      const StartRun r = start_once(p.cmd, probe);
      // One failed run ends the whole comparison before a row is printed, so medians never rest on
      // a program that did not work.
      if (r.status != 0) {
        std::fprintf(stderr, "bench_pacing: %s exited with %d\n", p.cmd[0].c_str(), r.status);
        return 2;
      }
      if (r.present1_ms >= 0)
        p.first.push_back(r.present1_ms);
      const double f = p.frame_present == 2 ? r.present2_ms : r.present1_ms;
      if (f >= 0)
        p.frame.push_back(f);
      p.total.push_back(r.total_ms);
      p.cpu.push_back(r.cpu_ms);
      p.rss.push_back(r.rss_mb);
    }
  }
  const auto cell = [](const std::vector<double>& v, const char* unit) {
    char buf[64];
    // No values, as when no probe was given, shows as n/a and not as the -1 that median returns.
    if (v.empty())
      std::snprintf(buf, sizeof buf, "n/a");
    else
      std::snprintf(buf, sizeof buf, "%.1f %s", median(v), unit);
    return std::string(buf);
  };
  for (const Started& p : programs) {
    const double rss_max = p.rss.empty() ? 0.0 : *std::max_element(p.rss.begin(), p.rss.end());
    std::printf("| %s | %d | %s | %s | %s | %s | %s (max %.1f MB) |\n", p.name.c_str(), runs,
                cell(p.first, "ms").c_str(), cell(p.frame, "ms").c_str(),
                cell(p.total, "ms").c_str(), cell(p.cpu, "ms").c_str(), cell(p.rss, "MB").c_str(),
                rss_max);
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_pacing loop KIND [--draw] [--freeze] [--frames N] [--start-at NS] "
               "[--data DIR]\n"
               "       bench_pacing side-by-side [--draw] [--freeze] [--frames N] [--data DIR]\n"
               "       bench_pacing startup [--runs N] [--probe LIB] [--label TEXT] "
               "[--frame-present K] -- PROGRAM ARGS... [--and [--label TEXT] "
               "[--frame-present K] -- PROGRAM ARGS...]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark runs on SDL's dummy drivers unless told otherwise.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // Set before SDL is initialised, and inherited by the processes that side-by-side and startup
  // launch.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (argc < 2)
    return usage();
  const std::string mode = argv[1];
  Options o;
  int runs = 20;
  std::string probe;
  // Begins with one entry, so that a --label or --frame-present given before the first -- has a
  // program to belong to.
  std::vector<Started> programs(1);
  int i = 2;
  if (mode == "loop") {
    if (argc < 3)
      return usage();
    o.kind = argv[2];
    i = 3;
  }
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but stands last matches no branch below and ends in the usage
    // text.
    const bool has_value = i + 1 < argc;
    if (a == "--draw") {
      o.draw = true;
    } else if (a == "--freeze") {
      o.freeze = true;
    } else if (a == "--frames" && has_value) {
      o.frames = std::atoi(argv[++i]);
    } else if (a == "--start-at" && has_value) {
      o.start_at = std::atoll(argv[++i]);
    } else if (a == "--data" && has_value) {
      o.data_dir = argv[++i];
    } else if (a == "--runs" && has_value) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--probe" && has_value) {
      probe = argv[++i];
    } else if (a == "--label" && has_value) {
      programs.back().name = argv[++i];
    } else if (a == "--frame-present" && has_value) {
      programs.back().frame_present = std::atoi(argv[++i]);
    } else if (a == "--") {
      // The program's command, up to the next --and.
      std::vector<std::string>& cmd = programs.back().cmd;
      // Takes words up to --and or the end, including ones that look like options of this program.
      // It stops on --and itself, and the outer loop's step then passes over it.
      for (++i; i < argc && std::string(argv[i]) != "--and"; ++i)
        cmd.emplace_back(argv[i]);
      if (cmd.empty())
        return usage();
      // Stopping short of the end means that --and was found, so another program follows. Adding
      // it may move the vector's elements, so cmd must not be used after this.
      if (i < argc)
        programs.emplace_back();
    } else {
      return usage();
    }
  }
  // Two frame starts are the least that make one period.
  if (o.frames < 2)
    return usage();

  if (mode == "side-by-side")
    return side_by_side(argv[0], o);
  if (mode == "startup") {
    // Catches both a missing -- and a trailing --and with no command after it.
    if (programs.back().cmd.empty())
      return usage();
    return startup(runs, probe, programs);
  }
  if (mode != "loop")
    return usage();

  // The rate for the reference loops, matched to the game's: frozen, its speed of 1.5 is paced as
  // one frame a second. run_game asks the engine for its own rate.
  const int rate = o.freeze ? 1 : 60;
  Figures f;
  if (o.kind == "game") {
    const int rc = run_game(o, f);
    if (rc != 0)
      return rc;
  } else if (o.kind == "sdl_delay") {
    f = run_sdl_delay(o, rate);
  } else if (o.kind == "nanosleep") {
    NanosleepClock clock;
    f = run_pacer_reference(o, clock, rate);
  } else if (o.kind == "sleep95") {
    Sleep95Clock clock;
    f = run_pacer_reference(o, clock, rate);
  } else if (o.kind == "clock") {
    // The game's wait alone: its clock and the engine's Pacer, no game, no window.
    platform::sdl::Clock clock(nullptr);
    f = run_pacer_reference(o, clock, rate);
  } else {
    return usage();
  }
  // In loop mode this is the line that side_by_side parses. Messages go to standard error and so
  // do not mix with it.
  std::printf("%s\n", to_line(f).c_str());
  return 0;
}
