#pragma once
// The window's events: taken from SDL between frames (also while the pacing clock waits), kept
// in order and handed to the keyboard at the frame's sampling.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/platform.hpp"
#include "platform/headless/headless.hpp"
#include "platform/sdl/wait.hpp"

namespace platform::sdl {

// The virtual-key code of an SDL key code, or -1 for a key the game has no code for.
int virtual_key(std::int32_t sdl_keycode);

class Events {
 public:
  // Takes every event SDL has queued.
  void pump();
  // Hands the key events taken so far to the keyboard, in the order they came.
  void deliver(engine::Keyboard& keyboard);
  bool quit() const { return quit_; }
  // A script drives the keys: key events from the window are dropped, window events still count.
  void drop_keys(bool drop) { drop_keys_ = drop; }

  // What the window does when it must show its picture again (exposed, resized) and when its
  // render targets (or the whole device) were lost.
  std::function<void()> on_show_again;
  std::function<void()> on_targets_lost;
  std::function<void()> on_device_lost;

 private:
  struct KeyChange {
    enum class Kind { down, up, release_all } kind;
    int key;
  };
  std::vector<KeyChange> pending_;
  bool quit_ = false;
  bool drop_keys_ = false;
};

class Input final : public engine::Input {
 public:
  // With a script the keys come from it; without, from the window.
  Input(Events& events, std::unique_ptr<headless::ScriptInput> script);
  void poll(std::uint64_t frame, engine::Keyboard& keyboard) override;
  bool quit_requested() override { return events_.quit(); }

 private:
  Events& events_;
  std::unique_ptr<headless::ScriptInput> script_;
};

// Real time in nanoseconds; waits by sleeping and spinning, taking the window's events meanwhile.
class Clock final : public engine::Clock, private WaitOps {
 public:
  explicit Clock(Events* events);
  ~Clock() override;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  // Overrides both engine::Clock's and WaitOps' now_ns.
  std::int64_t now_ns() override;
  void sleep_until(std::int64_t deadline_ns) override;

 private:
  void sleep_ns(std::int64_t ns) override;
  void pump() override;

  Events* events_;
  SleepMargin margin_;
};

}  // namespace platform::sdl
