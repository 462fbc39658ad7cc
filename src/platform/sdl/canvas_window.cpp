// The canvas and its window: making the picture's target, showing it at the largest whole scale
// that fits, drawing it again when the window or its textures are lost, and reading it back.
#include "platform/sdl/canvas.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/sdl/clock.hpp"
#include "platform/sdl/display_loss.hpp"
#include "platform/sdl/window_hold.hpp"

namespace platform::sdl {

std::unique_ptr<Canvas> Canvas::offscreen(int width, int height, std::string& error) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1),
                                                        32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) {
    error = std::string("cannot make a picture: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (renderer == nullptr) {
    error = std::string("cannot make a software renderer: ") + SDL_GetError();
    SDL_FreeSurface(surface);
    return nullptr;
  }
  std::unique_ptr<Canvas> c(new Canvas(nullptr, renderer, surface));
  c->width_ = width;
  c->height_ = height;
  return c;
}

std::unique_ptr<Canvas> Canvas::for_window(SDL_Window* window, SDL_Renderer* renderer, int width,
                                           int height, std::string& error) {
  std::unique_ptr<Canvas> c(new Canvas(window, renderer, nullptr));
  if (!c->make_target(width, height, error))
    return nullptr;
  c->hold_ = needs_window_hold(window, renderer);
  c->straight_ = draws_straight(renderer);
  return c;
}

class Canvas::Held {
 public:
  explicit Held(Canvas& c) : c_(c) {
    if (!c_.hold_ || c_.held_++ > 0)
      return;
    hold_.emplace(c_.window_);
    c_.held_pixels_ = hold_->pixels();
  }
  ~Held() {
    if (!c_.hold_ || --c_.held_ > 0)
      return;
    // What SDL has queued is drawn now, under the hold, not at some later call outside it.
    SDL_SetRenderTarget(c_.renderer_, nullptr);
    SDL_RenderFlush(c_.renderer_);
    c_.held_pixels_ = -1;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Canvas& c_;
  std::optional<WindowHold> hold_;
};

Canvas::Canvas(SDL_Window* window, SDL_Renderer* renderer, SDL_Surface* surface)
    : window_(window), renderer_(renderer), surface_(surface) {}

Canvas::~Canvas() {
  drop_textures();
  if (target_ != nullptr)
    SDL_DestroyTexture(target_);
  if (surface_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
}

bool Canvas::make_target(int width, int height, std::string& error) {
  if (target_ != nullptr) {
    SDL_DestroyTexture(target_);
    target_ = nullptr;
  }
  width_ = width;
  height_ = height;
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                              std::max(width, 1), std::max(height, 1));
  if (target_ == nullptr) {
    error = std::string("cannot make the room's render target: ") + SDL_GetError();
    return false;
  }
  // Sharp pixels when the room is shown scaled.
  SDL_SetTextureScaleMode(target_, SDL_ScaleModeNearest);
  return true;
}

void Canvas::end_frame() {
  const Held held(*this);
  last_ = std::move(building_);
  building_ = Frame{};
  drawn_ = true;
  // Nothing reaches the renderer while the window is too large to draw into: an OpenGL driver
  // sizes its buffers by the window at any draw. The frame is kept and drawn when next needed.
  if (too_large()) {
    stale_ = true;
    return;
  }
  if (straight_) {
    stale_ = true;  // drawn into the window as it is shown, and into the target when read
  } else {
    render(last_);
    stale_ = false;
  }
  present();
}

bool Canvas::too_large() const {
  if (window_ == nullptr)
    return false;
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  std::int64_t pixels = std::int64_t{pw} * ph;
  if (held_ > 0) {
    if (held_pixels_ < 0)
      return true;  // the X server's size is unknown: nothing is drawn
    pixels = std::max(pixels, held_pixels_);
  }
  return pixels > max_shown_pixels();
}

bool draws_straight(SDL_Renderer* renderer) {
  // OpenGL's and WebGL's renderers copy a texture scaled by a whole number taking each pixel's
  // texel by its centre, and blend as they do into the target: the pixels of the target
  // stretched (tests/test_sdl_shown.sh compares them). SDL's software renderer scales and
  // mirrors by way of images of its own, whose blending rounds otherwise; Direct3D's is not
  // checked here.
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr)
    return false;
  return std::strcmp(info.name, "opengl") == 0 || std::strcmp(info.name, "opengles2") == 0;
}

std::int64_t max_shown_pixels() {
  SDL_Rect desktop{0, 0, 0, 0};
  const int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0)
      SDL_UnionRect(&desktop, &r, &desktop);
  }
  return std::max<std::int64_t>(std::int64_t{desktop.w} * desktop.h, kMinShownPixels);
}

bool Canvas::present() {
  return show() && present_now();
}

bool Canvas::show() {
  if (window_ == nullptr || display_lost())
    return false;
  // A window larger than the whole desktop (a resize to 32767 x 32767) is not drawn into: its
  // picture would take gigabytes a frame, and the X library or the driver aborts on one that
  // large. The game runs on, and is shown again once the window is back to a size the screens
  // can hold. The window's events are taken first, so that the size looked at is the newest the
  // X server has sent (the driver sizes what it shows by the server's); where the driver reads
  // the server's size itself, as it draws, the server is held and its size looked at too.
  SDL_PumpEvents();
  if (too_large())
    return false;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const bool minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
  // At a whole scale the frame is drawn straight into the window where that gives the pixels of
  // the target stretched (draws_straight); otherwise into the target, which is then stretched.
  const int whole =
      last_.width > 0 && last_.height > 0 ? std::min(ow / last_.width, oh / last_.height) : 0;
  const bool straight = straight_ && drawn_ && whole >= 1 && !minimised;
  if (stale_ && !straight) {
    render(last_);
    stale_ = false;
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  if (straight && fit(last_)) {
    render_shown(last_, ow, oh, whole);
    return true;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (ow <= 0 || oh <= 0 || minimised)
    return false;  // nothing to show into; the game runs on
  if (!drawn_)
    return true;  // before the first frame: the window's black picture
  if (straight)
    return false;  // the room's size could not be taken
  if (width_ <= 0 || height_ <= 0 || target_ == nullptr)
    return false;
  // The largest whole scale that fits, centred with black bars; a window smaller than the room
  // shows it shrunk to fit.
  SDL_Rect dst;
  const int scale = std::min(ow / width_, oh / height_);
  if (scale >= 1) {
    dst.w = width_ * scale;
    dst.h = height_ * scale;
  } else {
    const double f = std::min(static_cast<double>(ow) / width_, static_cast<double>(oh) / height_);
    dst.w = std::max(1, static_cast<int>(width_ * f));
    dst.h = std::max(1, static_cast<int>(height_ * f));
  }
  dst.x = (ow - dst.w) / 2;
  dst.y = (oh - dst.h) / 2;
  SDL_RenderCopy(renderer_, target_, nullptr, &dst);
  return true;
}

bool Canvas::present_now() {
  const std::int64_t asked = steady_now_ns();
  SDL_RenderPresent(renderer_);
  if (present_log_ != nullptr)
    present_log_->push_back({asked, steady_now_ns()});
  return true;
}

bool Canvas::read_shown_pixels(engine::Image& out, std::string& error) {
  const Held held(*this);
  if (!drawn_ || !show()) {
    error = "no frame is shown";
    return false;
  }
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  out.width = ow;
  out.height = oh;
  out.rgba.assign(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 4, 0);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), ow * 4) !=
      0) {
    error = std::string("cannot read the window back: ") + SDL_GetError();
    return false;
  }
  for (std::size_t i = 3; i < out.rgba.size(); i += 4)
    out.rgba[i] = 255;
  return true;
}

bool Canvas::present_again() {
  const Held held(*this);
  return present();
}

void Canvas::show_again() {
  const Held held(*this);
  if (drawn_)
    present();
}

void Canvas::targets_lost() {
  const Held held(*this);
  std::string error;
  make_target(width_, height_, error);
  if (drawn_) {
    render(last_);
    present();
  }
}

void Canvas::device_lost() {
  const Held held(*this);
  // The handles stay valid but their contents are gone: make every texture again when next used.
  drop_textures();
  targets_lost();
}

bool Canvas::read_pixels(engine::Image& out, std::string& error) {
  if (!drawn_) {
    error = "no frame was drawn";
    return false;
  }
  const Held held(*this);
  if (stale_) {
    render(last_);
    stale_ = false;
  }
  out.width = width_;
  out.height = height_;
  out.rgba.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
  if (target_ != nullptr)
    SDL_SetRenderTarget(renderer_, target_);
  const int rc =
      SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), width_ * 4);
  if (target_ != nullptr)
    SDL_SetRenderTarget(renderer_, nullptr);
  if (rc != 0) {
    error = std::string("cannot read the picture back: ") + SDL_GetError();
    return false;
  }
  // Drawing is opaque; the picture is too, whatever alpha the backend left behind.
  for (std::size_t i = 3; i < out.rgba.size(); i += 4)
    out.rgba[i] = 255;
  return true;
}

}  // namespace platform::sdl
