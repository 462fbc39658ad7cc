#pragma once
// The frame loop, one for every platform: the game's frame is the unit and the platform decides
// when the next one runs. On the desktop a blocking loop waits for each frame (the engine's own
// pacing); in a browser, which cannot block, the page's animation frames call back and each runs
// the frames due in it (loop_web.cpp).

#include <memory>

#include "engine/engine.hpp"

namespace app {

// A run of the game, set up and ready for its first frame. It lives on the heap: in a browser the
// loop outlives the call that started it.
class Run {
 public:
  virtual ~Run() = default;
  virtual engine::Engine& engine() = 0;
  // Runs one frame at once (the loop waited for it); false once the run is over, its last frame
  // run: the game ended, --frames, a stop signal, a failed output or a replay that differs.
  virtual bool frame() = 0;
  // After the last frame: writes the outputs and returns the exit status.
  virtual int finish() = 0;
};

// Runs frames until the run is over, then finishes it. Returns its exit status; in a browser the
// loop goes on after this returns, and the status goes to the page when the run is over.
// `follow_display`: frames may follow the display's refresh (--vsync).
int run_frames(std::unique_ptr<Run> run, bool follow_display);

}  // namespace app
