// The window on a desktop (X11, Wayland, Windows): a window of its own, as many times the room
// as asked and the screen holds, drawn into by whichever renderer SDL finds best.

#include "platform/sdl/display.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/display_loss.hpp"
#include "platform/sdl/quiet.hpp"

namespace platform::sdl {

namespace {

// The asked number of times the room, or fewer as the screen's usable part holds, at least once.
int window_scale(int room_width, int room_height, int asked) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || room_width <= 0 || room_height <= 0)
    return 1;
  const int fit = std::min(usable.w / room_width, usable.h / room_height);
  return std::clamp(std::min(asked, fit), 1, std::max(asked, 1));
}

}  // namespace

std::unique_ptr<Display> Display::open(int room_width, int room_height, std::string& error,
                                       bool fullscreen, bool vsync, int scale) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // The game paces itself; with vsync the display's blank may pace it instead.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, vsync ? "1" : "0");
  // Aware of each monitor's scaling: at 125 % or 150 % Windows would otherwise stretch the
  // window's bitmap and blur the integer-scaled picture. Sizes stay in the screen's own pixels.
  // Only SDL's Windows video driver reads this hint.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  int rc = 0;
  {
    QuietStderr quiet;
    rc = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  if (rc != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return nullptr;
  }
  // With no display at all SDL falls back to a driver that shows nothing; a game nobody can see
  // is no use, unless that driver was asked for by name (tests ask for the dummy one).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (driver != nullptr && (asked == nullptr || *asked == '\0') &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY leads to one)";
    return nullptr;
  }
  std::unique_ptr<Display> d(new Display());
  const int times = window_scale(room_width, room_height, scale);
  // Opened in full screen at once rather than switched after, so nothing flashes; the size is
  // the one P returns to.
  const Uint32 mode = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  d->window_ = SDL_CreateWindow("Driftmark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(room_width, 1) * times, std::max(room_height, 1) * times,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | mode);
  if (d->window_ == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  d->fullscreen_ = fullscreen;
  SDL_SetWindowMinimumSize(d->window_, 1, 1);
  watch_display_loss(d->window_);
  d->renderer_ = SDL_CreateRenderer(
      d->window_, -1, SDL_RENDERER_TARGETTEXTURE | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  if (d->renderer_ == nullptr) {
    error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  if (!d->attach_canvas(room_width, room_height, error))
    return nullptr;
  if (vsync) {
    // How long presents block is what tells the engine whether they wait for the blank and
    // how long a refresh lasts (the rate SDL reports is whole hertz, or nothing).
    d->vsync_ = true;
    d->canvas_->log_presents(&d->presents_);
  }
  return d;
}

Display::~Display() {
  close();
}

void Display::wait_for_blank(bool on) {
  SDL_RenderSetVSync(renderer_, on ? 1 : 0);
}

void Display::set_title(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
}

void Display::set_fullscreen(bool on) {
  if (on == fullscreen_)
    return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
    fullscreen_ = on;
  // The switch may lose the render targets; SDL says so with an event, handled in the pump. The
  // frozen picture is shown again at once in the new shape.
  canvas_->show_again();
}

}  // namespace platform::sdl
