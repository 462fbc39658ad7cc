#pragma once
// The machine the game runs on, assembled from the platform's parts by one of two factories.
// Headless: a clock that never waits, the given keys, the sound model, and a picture only when a
// screenshot is asked for (SDL's software renderer, no video driver). Windowed: real time, the
// window's keys (or the given ones), the mixer (or the sound model when there is no device), and
// the window's picture.

#include <memory>
#include <string>

#include "engine/platform.hpp"
#include "engine/resources.hpp"
#include "platform/headless/headless.hpp"
#include "platform/sdl/canvas.hpp"
#include "platform/sdl/display.hpp"

namespace app {

class Machine {
 public:
  // The keys as the platform delivers them; the engine may take them through a wrapper.
  engine::Input& input() { return *input_; }
  // The platform for the engine, with `input` (this machine's, or a wrapper of it).
  engine::Platform platform(engine::Input& input) {
    return {*clock_, input, *audio_, *window_, *renderer_};
  }
  // What a screenshot reads; null when nothing is drawn.
  platform::sdl::Canvas* picture() { return picture_; }

 private:
  friend std::unique_ptr<Machine> headless_machine(const engine::GameData&, engine::Input&, bool,
                                                   std::string&);
  friend std::unique_ptr<Machine> windowed_machine(const engine::GameData&, engine::Input*,
                                                   std::string&);

  // Declared in the order they are built; destroyed the other way, the window last.
  std::unique_ptr<platform::sdl::Display> display_;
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
};

// `keys` must outlive the machine. With `picture`, frames are drawn off screen for a screenshot.
// Null with `error` set when the picture cannot be made.
std::unique_ptr<Machine> headless_machine(const engine::GameData& data, engine::Input& keys,
                                          bool picture, std::string& error);
// `keys`, if given, must outlive the machine and stands in for the window's keys. Null with
// `error` set when there is no display. A missing sound device is reported on standard error and
// the game plays on silently.
std::unique_ptr<Machine> windowed_machine(const engine::GameData& data, engine::Input* keys,
                                          std::string& error);

}  // namespace app
