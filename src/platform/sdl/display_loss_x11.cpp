#include "platform/sdl/display_loss.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

// The X11 desktop's half: the X library is told to let the game outlive its connection.

namespace platform::sdl {

namespace {

std::atomic<bool> g_lost{false};

// Looked up at run time: XSetIOErrorExitHandler is in libX11 from 1.7 on, and SDL may load the
// library itself.
using IOErrorHandler = int (*)(::Display*);
using IOErrorExitHandler = void (*)(::Display*, void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using SetIOErrorExitHandler = void (*)(::Display*, IOErrorExitHandler, void*);

// Called first: the default one prints its own line about the broken connection.
extern "C" int quiet_io_error(::Display*) {
  g_lost = true;
  return 0;
}

// Called instead of exit(): the connection is marked broken, and the X library's calls on it
// return at once from now on.
extern "C" void io_error_exit(::Display*, void*) {
  g_lost = true;
}

}  // namespace

bool watch_display_loss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
    return false;
  auto set_exit =
      reinterpret_cast<SetIOErrorExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
  auto set_handler = reinterpret_cast<SetIOErrorHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
  if (set_exit == nullptr || set_handler == nullptr)
    return false;
  set_handler(quiet_io_error);
  set_exit(info.info.x11.display, io_error_exit, nullptr);
  return true;
}

bool display_lost() {
  return g_lost;
}

}  // namespace platform::sdl
