#pragma once
// Holding the window's size still while it is drawn into. An OpenGL driver that draws in software
// on X sizes the picture it draws and sends by the window's size as the X server has it when the
// driver asks, which it does itself at any draw: a resize by another program between the game's
// look at the size and its present (a window made 32767 x 32767) has the driver clear, draw and
// send gigabytes, and crash or abort in the X library. While the X server is held (grabbed), it
// carries out no other program's requests, so the size read at the start is the size the driver
// sees until the hold ends. Holds are short (one frame's drawing and present, with no wait for
// the display's blank, which such a driver has not), and taken only for such a driver: an
// accelerated one may wait for the blank in its present, and other programs would wait with it.

#include <cstdint>

struct SDL_Renderer;
struct SDL_Window;

namespace platform::sdl {

// Whether drawing into this window needs the hold: an X window drawn into by one of Mesa's
// software rasterisers. Asked with the renderer's OpenGL context current (after it is made).
bool needs_window_hold(SDL_Window* window, SDL_Renderer* renderer);

class WindowHold {
 public:
  // Holds the X server the window is on and reads the window's size from it; nothing is held
  // for another window, or once the display is lost.
  explicit WindowHold(SDL_Window* window);
  ~WindowHold();
  WindowHold(const WindowHold&) = delete;
  WindowHold& operator=(const WindowHold&) = delete;

  // The window's pixels as the X server had them when the hold began, or -1 when unknown (not
  // held, or the size could not be read).
  std::int64_t pixels() const { return pixels_; }

 private:
  [[maybe_unused]] void* display_ = nullptr;  // the X connection while held (X only)
  std::int64_t pixels_ = -1;
};

}  // namespace platform::sdl
