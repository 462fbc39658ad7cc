#pragma once
// The window: SDL's video and events, one window titled "Driftmark", its renderer and the
// picture drawn into it. Full screen is the desktop's (no mode change). Opened as a desktop's
// window (desktop_display.cpp) or a page's canvas (web_display.cpp); what the two share is in
// display.cpp.

#include <memory>
#include <string>
#include <vector>

#include "engine/platform.hpp"
#include "platform/sdl/canvas.hpp"
#include "platform/sdl/events.hpp"

struct SDL_Window;
struct SDL_Renderer;

namespace platform::sdl {

class Display final : public engine::Window, private engine::Vsync {
 public:
  // Starts SDL's video and events (nothing else: joysticks would slow the start) and opens the
  // window for a room of the given size, in full screen if asked. Null with `error` set when
  // there is no display. With `vsync`, presents wait for the display's vertical blank and the
  // engine may pace steps by it. The window is `scale` times the room, or as many times as the
  // screen holds when that is fewer (at least once); full screen returns to that size.
  static std::unique_ptr<Display> open(int room_width, int room_height, std::string& error,
                                       bool fullscreen = false, bool vsync = false, int scale = 2);
  ~Display() override;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool fullscreen() const override { return fullscreen_; }
  void set_fullscreen(bool on) override;
  void set_title(const std::string& title);
  engine::Vsync* vsync() override { return vsync_ ? this : nullptr; }

  Canvas& canvas() { return *canvas_; }
  SDL_Window* sdl_window() const { return window_; }
  Events& events() { return events_; }

 private:
  Display() = default;
  // The picture in the window once it and its renderer are open: the canvas, the events that
  // show it again or make it anew, and a first black picture. False with `error` set.
  bool attach_canvas(int room_width, int room_height, std::string& error);
  // Closes the window and SDL's video (nothing, once the display is lost).
  void close();
  bool present_again() override;
  void take_presents(std::vector<engine::Present>& out) override;
  void wait_for_blank(bool on) override;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  Events events_;
  bool fullscreen_ = false;
  bool vsync_ = false;
  std::vector<engine::Present> presents_;
};

}  // namespace platform::sdl
