/*
 * Holds the X server still for as long as a WindowHold lives, and counts the window's pixels while
 * no other client can resize it. needs_window_hold says yes only for an X11 window whose SDL
 * renderer is an OpenGL one that draws in software. Both the test and the hold find the window
 * through x11_window and reach Xlib through x_calls. Constructor and destructor ask display_lost()
 * before they call Xlib, and display_ is set only once there is a grab to undo.
 */
#include "platform/sdl/window_hold.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>

#include "platform/sdl/display_loss.hpp"

namespace platform::sdl {

namespace {

// Looked up at run time, as SDL may load the X library itself.
struct XCalls {
  int (*grab)(::Display*) = nullptr;
  int (*ungrab)(::Display*) = nullptr;
  int (*flush)(::Display*) = nullptr;
  Status (*geometry)(::Display*, Drawable, ::Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                     unsigned*) = nullptr;
  bool ok = false;
};

const XCalls& x_calls() {
  static const XCalls calls = [] {
    XCalls c;
    c.grab = reinterpret_cast<decltype(c.grab)>(dlsym(RTLD_DEFAULT, "XGrabServer"));
    c.ungrab = reinterpret_cast<decltype(c.ungrab)>(dlsym(RTLD_DEFAULT, "XUngrabServer"));
    c.flush = reinterpret_cast<decltype(c.flush)>(dlsym(RTLD_DEFAULT, "XFlush"));
    c.geometry = reinterpret_cast<decltype(c.geometry)>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
    // All four or none: with a grab found but no ungrab, the server could not be released again.
    c.ok = c.grab != nullptr && c.ungrab != nullptr && c.flush != nullptr && c.geometry != nullptr;
    return c;
  }();
  return calls;
}

bool x11_window(SDL_Window* window, ::Display*& display, ::Window& xwindow) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the caller's SDL version from this field, so it must be filled in
  // before the call.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
    return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

}  // namespace

bool needs_window_hold(SDL_Window* window, SDL_Renderer* renderer) {
  ::Display* display = nullptr;
  ::Window xwindow = 0;
  SDL_RendererInfo info;
  // Only six characters are compared, so "opengles2" passes as well as "opengl".
  if (!x11_window(window, display, xwindow) || !x_calls().ok ||
      SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
  if (name == nullptr)
    return false;
  const char* text = reinterpret_cast<const char*>(name);
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (std::strstr(text, software) != nullptr)
      return true;
  }
  return false;
}

WindowHold::WindowHold(SDL_Window* window) {
  ::Display* display = nullptr;
  ::Window xwindow = 0;
  if (display_lost() || !x_calls().ok || !x11_window(window, display, xwindow))
    return;
  x_calls().grab(display);
  // Set before the size is asked for, so the destructor releases the grab even when that request
  // fails.
  display_ = display;
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  // A round trip: the answer comes after the grab, so no resize can follow it unseen.
  if (x_calls().geometry(display, xwindow, &root, &x, &y, &w, &h, &border, &depth) != 0 &&
      !display_lost())
    pixels_ = static_cast<std::int64_t>(w) * h;
}

WindowHold::~WindowHold() {
  if (display_ == nullptr || display_lost())
    return;
  auto* display = static_cast<::Display*>(display_);
  x_calls().ungrab(display);
  // Xlib only queues the ungrab; without the flush, other clients could stay blocked until
  // something else sends the queue.
  x_calls().flush(display);
}

}  // namespace platform::sdl
