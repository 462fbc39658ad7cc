#pragma once
// The window's events: taken from SDL between frames (also while the pacing clock waits), kept
// in order and handed to the keyboard at the frame's sampling.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/platform.hpp"
#include "platform/keys/key_sources.hpp"
#include "platform/sdl/key_map.hpp"

namespace platform::sdl {

class Pads;

class Events {
 public:
  // Pads to read beside the keyboard (null: none); they must outlive the events' use.
  void use_pads(Pads* pads) { pads_ = pads; }
  // Takes every event SDL has queued.
  void pump();
  // Hands the key events taken so far to the keyboard, in the order they came.
  void deliver(engine::Keyboard& keyboard);
  bool quit() const { return quit_; }
  // False from the window's loss of the focus until it has it again.
  bool focused() const { return focused_; }
  // Takes events until the window has the focus, is closed, or `give_up` says so (asked at
  // least ten times a second).
  void wait_for_focus(const std::function<bool()>& give_up);
  // Which of the game's keys each key of the keyboard is (the default: see KeyMap).
  void use_key_map(const KeyMap& map) { key_map_ = map; }

  // What the window does when it must show its picture again (exposed, resized) and when its
  // render targets (or the whole device) were lost.
  std::function<void()> on_show_again;
  std::function<void()> on_targets_lost;
  std::function<void()> on_device_lost;

 private:
  // A change to hand to the keyboard: a key down or up, or every key let go.
  struct PendingChange {
    enum class Kind { down, up, release_all } kind;
    int key;
  };
  // The changes of what the keyboard and the pads hold together, taken into `pending_`.
  void take_changes();
  // A key of the keyboard went down or up.
  void key_event(int scancode, std::int32_t keycode, bool down);

  // A key held on the keyboard and the game's key it went down as.
  struct HeldKey {
    std::int64_t id;
    int vk;
  };

  KeyMap key_map_;
  std::vector<HeldKey> held_;  // a handful at most
  keys::KeySources sources_;
  Pads* pads_ = nullptr;
  std::vector<keys::KeyChange> changes_;
  std::vector<PendingChange> pending_;
  bool quit_ = false;
  bool focused_ = true;
};

// The window's input: its keys and pads, and its close button.
class Input final : public engine::Input {
 public:
  explicit Input(Events& events) : events_(events) {}
  void poll(std::uint64_t frame, engine::Keyboard& keyboard) override;
  bool quit_requested() override { return events_.quit(); }

 private:
  Events& events_;
};

}  // namespace platform::sdl
