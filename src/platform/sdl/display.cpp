// What the desktop's window and the page's canvas share: the picture drawn into the window, its
// presents, and the window's end.

#include "platform/sdl/display.hpp"

#include <SDL.h>

#include "platform/sdl/display_loss.hpp"

namespace platform::sdl {

bool Display::attach_canvas(int room_width, int room_height, std::string& error) {
  canvas_ = Canvas::for_window(window_, renderer_, room_width, room_height, error);
  if (!canvas_)
    return false;
  Canvas* canvas = canvas_.get();
  events_.on_show_again = [canvas] { canvas->show_again(); };
  events_.on_targets_lost = [canvas] { canvas->targets_lost(); };
  events_.on_device_lost = [canvas] { canvas->device_lost(); };
  // A first picture (black) so the window is not left with whatever was under it.
  canvas->present_again();
  return true;
}

void Display::close() {
  // On a lost display there is nothing left to close, and the game is about to exit.
  if (display_lost())
    return;
  canvas_.reset();
  if (renderer_ != nullptr)
    SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr)
    SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool Display::present_again() {
  return canvas_->present_again();
}

void Display::take_presents(std::vector<engine::Present>& out) {
  out.clear();
  out.swap(presents_);
}

}  // namespace platform::sdl
