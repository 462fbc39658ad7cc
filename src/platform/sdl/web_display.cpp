// The window in a browser page: the page's canvas, at the room's size. The page shows it at the
// largest whole scale that fits, with sharp pixels; the picture is drawn by SDL's software
// renderer into the canvas's 2-D context, so it is the same picture, pixel for pixel, as the
// headless game's screenshot (no GPU sampling or rounding of its own in between). Full screen is
// the browser's, asked of the page: it may refuse, and the browser's own Escape leaves it, so the
// mode is what the page last reported.

#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>

#include "platform/sdl/display.hpp"

namespace platform::sdl {

namespace {

// The page's half (web/page.js): full screen for the element around the canvas.
EM_JS(void, page_set_fullscreen, (int on), {
  if (Module.driftmarkSetFullscreen)
    Module.driftmarkSetFullscreen(on != 0);
});

EM_JS(int, page_fullscreen, (), { return document.fullscreenElement ? 1 : 0; });

// The window's title (how to play, then the best time) is shown in the page; the page's own
// title stays "Driftmark".
EM_JS(void, page_set_title, (const char* title), {
  if (Module.driftmarkTitle)
    Module.driftmarkTitle(UTF8ToString(title));
});

EM_BOOL on_fullscreen_change(int, const EmscriptenFullscreenChangeEvent* e, void* user) {
  auto* on = static_cast<bool*>(user);
  *on = e->isFullscreen != 0;
  return EM_FALSE;
}

}  // namespace

std::unique_ptr<Display> Display::open(int room_width, int room_height, std::string& error,
                                       bool fullscreen, bool /*vsync: the page's loop follows*/,
                                       int /*scale: the page's, as it fits*/) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // Keys reach the game when the canvas has the focus, which the page gives it on load and on a
  // click; SDL keeps arrows and Space from scrolling the page.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no canvas to draw on (") + SDL_GetError() + ")";
    return nullptr;
  }
  std::unique_ptr<Display> d(new Display());
  d->window_ = SDL_CreateWindow("Driftmark", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                std::max(room_width, 1), std::max(room_height, 1), 0);
  if (d->window_ == nullptr) {
    error = std::string("cannot use the page's canvas (") + SDL_GetError() + ")";
    return nullptr;
  }
  d->renderer_ = SDL_CreateRenderer(d->window_, -1, SDL_RENDERER_SOFTWARE);
  if (d->renderer_ == nullptr) {
    error = std::string("cannot draw into the page's canvas (") + SDL_GetError() + ")";
    return nullptr;
  }
  if (!d->attach_canvas(room_width, room_height, error))
    return nullptr;
  d->fullscreen_ = page_fullscreen() != 0;
  emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, &d->fullscreen_,
                                           EM_FALSE, on_fullscreen_change);
  if (fullscreen)
    d->set_fullscreen(true);
  return d;
}

Display::~Display() {
  emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE,
                                           nullptr);
  close();
}

// Presents never wait in a page: its animation frames pace the game (app/loop_web.cpp).
void Display::wait_for_blank(bool) {}

void Display::set_title(const std::string& title) {
  page_set_title(title.c_str());
}

void Display::set_fullscreen(bool on) {
  if (on == fullscreen_)
    return;
  // The mode changes when the browser says it did.
  page_set_fullscreen(on ? 1 : 0);
}

}  // namespace platform::sdl
