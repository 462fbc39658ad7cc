// The frame loop in a browser page, which cannot block: the page's animation frames call back,
// and each runs the frames that are due in it (engine::AnimationPacer), by the clock or, with
// --vsync, following the display where its rate allows. When the run is over its outputs are
// written and the page is told the exit status (web/page.js), which it shows.
//
// The page may play a run at another speed (a run watched, web/watch.js): two or four times the
// game's rate, as fast as it can, or paused, a frame at a time. Only when the frames run
// changes; what each frame does is the same at every speed.

#include <emscripten/emscripten.h>

#include <cstdio>
#include <exception>

#include "app/loop.hpp"
#include "engine/pacing.hpp"

namespace app {

namespace {

EM_JS(void, page_run_over, (int status), {
  if (Module.driftmarkOver)
    Module.driftmarkOver(status);
});

// Each frame run and the time it took, and the frames each animation frame ran: what the page's
// tests and benchmarks read.
EM_JS(void, page_frame_ran, (double frame, double cpu_ms), {
  if (Module.driftmarkFrame)
    Module.driftmarkFrame(frame, cpu_ms);
});

EM_JS(void, page_animation_frame, (int ran, double late_starts), {
  if (Module.driftmarkAnimationFrame)
    Module.driftmarkAnimationFrame(ran, late_starts);
});

// The page learns that the run goes on after main returns.
EM_JS(void, page_loop_started, (), { Module.driftmarkLooping = true; });

// The speed the page asks for: 1 (the game's own rate, also when it asks nothing), 2 or 4 times
// that, infinity for as fast as it can, 0 for paused.
EM_JS(double, page_speed, (), {
  const s = Module.driftmarkSpeed;
  return typeof s == 'number' && s >= 0 ? s : 1;
});

// While paused: true once for each frame the page asked to step.
EM_JS(int, page_take_step, (), {
  if (!(Module.driftmarkSteps > 0))
    return 0;
  Module.driftmarkSteps -= 1;
  return 1;
});

// As fast as it can: frames run for this long in each animation frame, which leaves the rest of
// it to the browser (drawing the page, its input) at 60 animation frames a second.
constexpr double kFastestMsPerAnimationFrame = 12;
// The fastest whole speed paced by the clock.
constexpr int kMostTimes = 16;

struct WebLoop {
  std::unique_ptr<Run> run;
  bool follow_display = false;
  engine::AnimationPacer pacer;
  double speed = 1;
  int times = 1;
  bool over = false;
};

std::int64_t now_ns() {
  return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

// The run is over: its outputs are written (finish), the page's picture keeps its last frame and
// the sound stops. The run itself is left as it is: the page plays again by loading afresh.
EM_JS(void, page_silence, (), {
  if (Module.SDL2 && Module.SDL2.audioContext)
    Module.SDL2.audioContext.suspend();
});

void over(WebLoop* loop, int status) {
  emscripten_cancel_main_loop();
  loop->over = true;
  page_silence();
  page_run_over(status);
}

// Another speed starts the count afresh: the next frame runs at once and the rest follow at the
// new rate. Only the game's own rate may follow the display (--vsync).
void set_speed(WebLoop* loop, double speed) {
  loop->speed = speed;
  loop->times = speed >= 1 && speed <= kMostTimes ? static_cast<int>(speed) : 1;
  loop->pacer =
      engine::AnimationPacer(loop->follow_display && loop->times == 1,
                             engine::AnimationPacer::kMaxFramesPerAnimationFrame * loop->times);
}

// Runs one frame; false once the run is over (its outputs written, the page told).
bool run_frame(WebLoop* loop) {
  const double began = emscripten_get_now();
  const bool more = loop->run->frame();
  page_frame_ran(static_cast<double>(loop->run->engine().frame()), emscripten_get_now() - began);
  if (!more)
    over(loop, loop->run->finish());
  return more;
}

void animation_frame(void* arg) {
  auto* loop = static_cast<WebLoop*>(arg);
  if (loop->over)
    return;
  engine::Engine& game = loop->run->engine();
  const double speed = page_speed();
  if (speed != loop->speed)
    set_speed(loop, speed);
  const double began = emscripten_get_now();
  loop->pacer.animation_frame(now_ns());
  int ran = 0;
  try {
    if (speed == 0) {
      if (page_take_step()) {
        ++ran;
        if (!run_frame(loop))
          return;
      }
    } else if (speed > kMostTimes) {
      do {
        ++ran;
        if (!run_frame(loop))
          return;
      } while (emscripten_get_now() - began < kFastestMsPerAnimationFrame);
    } else {
      while (loop->pacer.frame_due(engine::pacing_rate(game.speed()) * loop->times)) {
        ++ran;
        if (!run_frame(loop))
          return;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "driftmark: %s\n", e.what());
    over(loop, 2);
    return;
  }
  loop->pacer.animation_frame_done(now_ns());
  page_animation_frame(ran, static_cast<double>(loop->pacer.late_starts()));
}

}  // namespace

int run_frames(std::unique_ptr<Run> run, bool follow_display) {
  run->engine().start();
  auto* loop = new WebLoop{std::move(run), follow_display, engine::AnimationPacer(follow_display)};
  // Every animation frame (fps 0); main returns at once and the page keeps the runtime alive.
  emscripten_set_main_loop_arg(animation_frame, loop, 0, 0);
  page_loop_started();
  return 0;
}

}  // namespace app
