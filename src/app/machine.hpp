#pragma once
// The machine the game runs on, assembled from the platform's parts by one of two factories.
// Headless: a clock that never waits, the given keys, the sound model, and a picture only when a
// screenshot is asked for (SDL's software renderer, no video driver). Windowed: real time, the
// window's keys (or the given ones), the mixer, opened once the first frame is shown (or the
// sound model when there is no device), and the window's picture.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/settings.hpp"
#include "engine/platform.hpp"
#include "engine/resources.hpp"
#include "platform/headless/headless.hpp"
#include "platform/sdl/canvas.hpp"
#include "platform/sdl/display.hpp"
#include "platform/sdl/display_loss.hpp"
#include "platform/sdl/pads.hpp"

namespace app {

// How the window starts and sounds.
struct WindowSettings {
  bool fullscreen = false;
  bool vsync = false;  // presents wait for the display's blank, which may pace the steps
  int volume = 100;    // percent, music and effects together
  bool mute = false;   // the sound device is not opened at all
  int scale = 2;       // the window is this many times the room, as far as the screen holds it
  // A window that loses the focus holds the game until it has it again (hold_while_unfocused).
  bool pause_on_focus_loss = false;
  // Keys of the keyboard for the game's keys, before the usual ones; names SDL knows.
  std::vector<Binding> bindings;
  // Extra pad mappings, as read from their file and checked with the data (content/
  // pad_mappings.hpp), in SDL's format. Pads are read only when the window's keys drive the game.
  std::filesystem::path pad_mappings_file;
  std::string pad_mappings;
};

class LateSound;

class Machine {
 public:
  // The keys as the platform delivers them; the engine may take them through a wrapper.
  engine::Input& input() { return *input_; }
  // The platform for the engine, with `input` (this machine's, or a wrapper of it).
  engine::Platform platform(engine::Input& input) {
    return {*clock_, input, *audio_, *window_, *renderer_};
  }
  // Between frames: while the window is without the focus and pausing on focus loss is on,
  // waits (showing the last frame when the window must be drawn again) until it has the focus,
  // the window is closed or `give_up` says so. The frames that follow run as if no time had
  // passed: the pacing starts afresh and nothing is caught up.
  void hold_while_unfocused(const std::function<bool()>& give_up);
  // Before each frame: the window's sound opens as the second begins, once the first is shown.
  void frame_begins();
  // The window's title (nothing without a window).
  void set_title(const std::string& title);
  // A window is shown (not headless), with a title to set.
  bool has_window() const { return display_ != nullptr; }
  // The game's keys as the keyboard labels them and the bindings change them (keys_as_bound in
  // app/title.hpp), for the window's title.
  const std::string& keys() const { return keys_; }
  // The window, or the headless model of one.
  engine::Window& window() { return *window_; }
  // The window's display went away (its X server): the game ends as on a stop signal.
  bool display_lost() const { return display_ != nullptr && platform::sdl::display_lost(); }
  // What a screenshot reads; null when nothing is drawn.
  platform::sdl::Canvas* picture() { return picture_; }

 private:
  friend std::unique_ptr<Machine> headless_machine(const engine::GameData&, engine::Input&, bool,
                                                   bool, std::string&);
  friend std::unique_ptr<Machine> windowed_machine(const engine::GameData&, engine::Input*,
                                                   const WindowSettings&, std::string&);

  // Declared in the order they are built; destroyed the other way, the window last.
  std::unique_ptr<platform::sdl::Display> display_;
  std::unique_ptr<platform::sdl::Pads> pads_;
  std::unique_ptr<engine::Clock> clock_;
  std::unique_ptr<engine::Input> own_input_;
  std::unique_ptr<engine::Audio> audio_;
  std::unique_ptr<engine::Window> headless_window_;
  std::unique_ptr<platform::sdl::Canvas> offscreen_;
  platform::headless::NullRenderer null_renderer_;

  engine::Input* input_ = nullptr;
  engine::Window* window_ = nullptr;
  engine::Renderer* renderer_ = &null_renderer_;
  platform::sdl::Canvas* picture_ = nullptr;
  bool pause_on_focus_loss_ = false;
  std::string keys_;
  LateSound* late_sound_ = nullptr;  // audio_, where it is the window's sound not yet opened
  int frames_begun_ = 0;
};

// `keys` must outlive the machine. With `picture`, frames are drawn off screen for a screenshot;
// the model window starts in full screen with `fullscreen`. Null with `error` set when the
// picture cannot be made.
std::unique_ptr<Machine> headless_machine(const engine::GameData& data, engine::Input& keys,
                                          bool picture, bool fullscreen, std::string& error);
// `keys`, if given, must outlive the machine and stands in for the window's keys and pads. Null
// with `error` set when there is no display or the pad mappings cannot be read. Pads that cannot
// start are reported on standard error and the game plays on with the keyboard; so is a missing
// sound device, when the second frame begins, and the game plays on silently.
std::unique_ptr<Machine> windowed_machine(const engine::GameData& data, engine::Input* keys,
                                          const WindowSettings& settings, std::string& error);

}  // namespace app
