#pragma once
// A script's keys in a window (--input, --replay without --headless).

#include <cstdint>

#include "engine/keyboard.hpp"
#include "engine/platform.hpp"
#include "platform/sdl/events.hpp"

namespace app {

// A script's keys in a window: the window's events are still taken, but nothing of them reaches
// the game's keyboard (not even the letting go of every key when the window loses focus, which
// would make a replay another run); its close button ends the game as it does when the window's
// keys play.
class ScriptInWindow final : public engine::Input {
 public:
  ScriptInWindow(platform::sdl::Events& events, engine::Input& keys)
      : window_(events), keys_(keys) {}
  void poll(std::uint64_t frame, engine::Keyboard& keyboard) override {
    window_.poll(frame, dropped_);
    keys_.poll(frame, keyboard);
  }
  bool quit_requested() override { return window_.quit_requested() || keys_.quit_requested(); }

 private:
  platform::sdl::Input window_;
  engine::Keyboard dropped_;
  engine::Input& keys_;
};

}  // namespace app
