// The frame loop in a browser page, which cannot block: the page's animation frames call back,
// and each runs the frames that are due in it (engine::AnimationPacer), by the clock or, with
// --vsync, following the display where its rate allows. When the run is over its outputs are
// written and the page is told the exit status (web/page.js), which it shows.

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

struct WebLoop {
  std::unique_ptr<Run> run;
  engine::AnimationPacer pacer;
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

void animation_frame(void* arg) {
  auto* loop = static_cast<WebLoop*>(arg);
  if (loop->over)
    return;
  engine::Engine& game = loop->run->engine();
  loop->pacer.animation_frame(now_ns());
  int ran = 0;
  try {
    while (loop->pacer.frame_due(engine::pacing_rate(game.speed()))) {
      ++ran;
      const double began = emscripten_get_now();
      const bool more = loop->run->frame();
      page_frame_ran(static_cast<double>(game.frame()), emscripten_get_now() - began);
      if (!more) {
        over(loop, loop->run->finish());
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
  auto* loop = new WebLoop{std::move(run), engine::AnimationPacer(follow_display)};
  // Every animation frame (fps 0); main returns at once and the page keeps the runtime alive.
  emscripten_set_main_loop_arg(animation_frame, loop, 0, 0);
  page_loop_started();
  return 0;
}

}  // namespace app
