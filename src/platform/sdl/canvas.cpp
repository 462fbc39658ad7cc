// The canvas's drawing: each frame's list of sprites, rectangles and text drawn into the
// room-sized picture, with only the part inside the room reaching the renderer.
#include "platform/sdl/canvas.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace platform::sdl {

namespace {

// Far enough outside any room that clipping is SDL's business, near enough to fit an int.
constexpr double kFar = 1 << 24;

std::int64_t first_centre_at_or_after(double v) {
  // Pixel i has its centre at i + 0.5.
  const double c = std::ceil(std::clamp(v, -kFar, kFar) - 0.5);
  return static_cast<std::int64_t>(c);
}

void set_draw_colour(SDL_Renderer* r, engine::Colour c) {
  SDL_SetRenderDrawColor(r, static_cast<Uint8>(engine::colour_red(c)),
                         static_cast<Uint8>(engine::colour_green(c)),
                         static_cast<Uint8>(engine::colour_blue(c)), 255);
}

// The blend multiplies each channel of the texture: white leaves it as it is.
void set_tint(SDL_Texture* t, engine::Colour c) {
  SDL_SetTextureColorMod(t, static_cast<Uint8>(engine::colour_red(c)),
                         static_cast<Uint8>(engine::colour_green(c)),
                         static_cast<Uint8>(engine::colour_blue(c)));
}

SDL_Rect rect_of(Span xs, Span ys) {
  return {static_cast<int>(xs.first), static_cast<int>(ys.first),
          static_cast<int>(xs.end - xs.first), static_cast<int>(ys.end - ys.first)};
}

}  // namespace

Span pixel_span(double a, double b) {
  if (!(a == a) || !(b == b))
    return {};  // NaN covers nothing
  Span s{first_centre_at_or_after(a), first_centre_at_or_after(b)};
  if (s.end < s.first)
    s.end = s.first;
  return s;
}

SpritePlace place_sprite(const engine::Sprite& s, double x, double y, double xscale,
                         double yscale) {
  // Scaled about the origin, which sits at (x, y); a negative scale mirrors the sprite.
  double left = x - s.xorigin * xscale;
  double right = x + (s.image.width - s.xorigin) * xscale;
  double top = y - s.yorigin * yscale;
  double bottom = y + (s.image.height - s.yorigin) * yscale;
  SpritePlace at;
  at.mirrored_x = left > right;
  at.mirrored_y = top > bottom;
  if (at.mirrored_x)
    std::swap(left, right);
  if (at.mirrored_y)
    std::swap(top, bottom);
  at.xs = pixel_span(left, right);
  at.ys = pixel_span(top, bottom);
  return at;
}

SDL_Texture* Canvas::texture_of(const engine::Image& image) {
  auto it = textures_.find(&image);
  if (it != textures_.end()) {
    const CachedTexture& cached = it->second;
    if (cached.width == image.width && cached.height == image.height && cached.rgba == image.rgba)
      return cached.texture;
    if (cached.texture != nullptr)
      SDL_DestroyTexture(cached.texture);
    textures_.erase(it);
  }
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     image.width, image.height);
  if (t != nullptr) {
    SDL_UpdateTexture(t, nullptr, image.rgba.data(), image.width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  }
  textures_.emplace(&image, CachedTexture{t, image.width, image.height, image.rgba});
  return t;
}

void Canvas::drop_textures() {
  for (auto& [image, cached] : textures_) {
    if (cached.texture != nullptr)
      SDL_DestroyTexture(cached.texture);
  }
  textures_.clear();
  for (auto& kind : part_textures_) {
    for (const PartTexture& part : kind) {
      if (part.texture != nullptr)
        SDL_DestroyTexture(part.texture);
    }
    kind.clear();
  }
}

void Canvas::begin_frame(int room_width, int room_height, engine::Colour background) {
  building_ = Frame{room_width, room_height, background, {}};
}

void Canvas::draw_sprite(const engine::Sprite& sprite, float x, float y, float xscale, float yscale,
                         engine::Colour blend) {
  building_.commands.emplace_back(SpriteCommand{&sprite, x, y, xscale, yscale, blend});
}

void Canvas::fill_rectangle(float x1, float y1, float x2, float y2, engine::Colour colour) {
  building_.commands.emplace_back(RectangleCommand{x1, y1, x2, y2, colour});
}

void Canvas::draw_text(const engine::Font& font, double x, double y, engine::HAlign halign,
                       engine::Colour colour, std::string_view text) {
  building_.commands.emplace_back(TextCommand{&font, x, y, halign, colour, std::string(text)});
}

bool Canvas::fit(const Frame& frame) {
  if (frame.width == width_ && frame.height == height_)
    return true;
  if (surface_ == nullptr) {
    std::string error;
    return make_target(frame.width, frame.height, error);
  }
  // A room of another size: a new surface and renderer (and so new textures).
  drop_textures();
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(frame.width, 1), std::max(frame.height, 1),
                                            32, SDL_PIXELFORMAT_RGBA32);
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  width_ = frame.width;
  height_ = frame.height;
  return true;
}

void Canvas::render(const Frame& frame) {
  if (!fit(frame))
    return;
  if (target_ != nullptr)
    SDL_SetRenderTarget(renderer_, target_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  set_draw_colour(renderer_, frame.background);
  SDL_RenderClear(renderer_);
  draw_commands(frame);
  if (surface_ != nullptr)
    SDL_RenderFlush(renderer_);
}

void Canvas::render_shown(const Frame& frame, int out_w, int out_h, int scale) {
  shown_x_ = (out_w - width_ * scale) / 2;
  shown_y_ = (out_h - height_ * scale) / 2;
  scale_ = scale;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // The whole window in the room's background, then the bars around the room in black: a driver
  // that draws on the CPU clears the window for much less than it fills a rectangle as large.
  set_draw_colour(renderer_, frame.background);
  SDL_RenderClear(renderer_);
  const SDL_Rect room = shown({0, 0, width_, height_});
  const int right = room.x + room.w, bottom = room.y + room.h;
  const SDL_Rect bars[] = {{0, 0, out_w, room.y},
                           {0, bottom, out_w, out_h - bottom},
                           {0, room.y, room.x, room.h},
                           {right, room.y, out_w - right, room.h}};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0)
      SDL_RenderFillRect(renderer_, &bar);
  }
  // The room's part of the window: what the target's edges would cut off is cut off here.
  SDL_RenderSetClipRect(renderer_, &room);
  draw_commands(frame);
  SDL_RenderSetClipRect(renderer_, nullptr);
  shown_x_ = shown_y_ = 0;
  scale_ = 1;
}

void Canvas::draw_commands(const Frame& frame) {
  parts_used_[0] = parts_used_[1] = 0;
  for (const Command& c : frame.commands)
    std::visit([this](const auto& command) { render_one(command); }, c);
}

SDL_Rect Canvas::shown(const SDL_Rect& r) const {
  return {shown_x_ + r.x * scale_, shown_y_ + r.y * scale_, r.w * scale_, r.h * scale_};
}

void Canvas::render_one(const RectangleCommand& c) {
  // Filled from (x1, y1) to (x2 + 1, y2 + 1): the far corner's column and row are in. The corners
  // are single precision; the sums are taken in double so x2 + 1 is exact. Only the room's part
  // reaches the renderer.
  const SDL_Rect whole = rect_of(pixel_span(c.x1, c.x2 + 1.0), pixel_span(c.y1, c.y2 + 1.0));
  const SDL_Rect room{0, 0, width_, height_};
  SDL_Rect r;
  if (SDL_IntersectRect(&whole, &room, &r) && r.w > 0 && r.h > 0) {
    set_draw_colour(renderer_, c.colour);
    const SDL_Rect at = shown(r);
    SDL_RenderFillRect(renderer_, &at);
  }
}

void Canvas::render_one(const SpriteCommand& c) {
  const engine::Sprite& s = *c.sprite;
  SDL_Texture* t = texture_of(s.image);
  if (t == nullptr)
    return;
  const SpritePlace at = place_sprite(s, c.x, c.y, c.xscale, c.yscale);
  const SDL_Rect dst = rect_of(at.xs, at.ys);
  if (dst.w <= 0 || dst.h <= 0)
    return;
  const int flip =
      (at.mirrored_x ? SDL_FLIP_HORIZONTAL : 0) | (at.mirrored_y ? SDL_FLIP_VERTICAL : 0);
  // The blend multiplies each channel: white leaves the sprite as it is.
  copy(t, s.image, {0, 0, s.image.width, s.image.height}, dst, flip, c.blend);
}

void Canvas::copy(SDL_Texture* t, const engine::Image& image, const SDL_Rect& src,
                  const SDL_Rect& dst, int flip, engine::Colour mod) {
  const SDL_Rect room{0, 0, width_, height_};
  SDL_Rect seen;
  if (!SDL_IntersectRect(&dst, &room, &seen))
    return;
  const bool scaled = src.w != dst.w || src.h != dst.h;
  if ((seen.w == dst.w && seen.h == dst.h) || (!scaled && flip == SDL_FLIP_NONE)) {
    // Inside the room, or a plain copy that the renderer cuts to the room as it goes.
    set_tint(t, mod);
    const SDL_Rect at = shown(dst);
    if (flip == SDL_FLIP_NONE)
      SDL_RenderCopy(renderer_, t, &src, &at);
    else
      SDL_RenderCopyEx(renderer_, t, &src, &at, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  // Scaled or mirrored across the room's edge. SDL's software renderer would scale the whole
  // rectangle into an image of its own first (gigabytes for a line scaled by thousands), then copy
  // the part in the room. Take that part straight from the source instead, choosing each pixel as
  // SDL's nearest scaling does (16.16 fixed point from the middle of the first pixel), and copy it
  // unscaled: the same pixels, at the cost of the room's.
  const auto source_of = [](int first, int count, int whole, int from, int length, bool mirrored,
                            std::vector<int>& out) {
    const std::uint64_t step =
        (static_cast<std::uint64_t>(length) << 16) / static_cast<std::uint64_t>(whole);
    out.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::uint64_t at = static_cast<std::uint64_t>(first + i);
      if (mirrored)
        at = static_cast<std::uint64_t>(whole) - 1 - at;
      out[static_cast<std::size_t>(i)] = from + static_cast<int>((step / 2 + at * step) >> 16);
    }
  };
  source_of(seen.x - dst.x, seen.w, dst.w, src.x, src.w, (flip & SDL_FLIP_HORIZONTAL) != 0,
            columns_);
  source_of(seen.y - dst.y, seen.h, dst.h, src.y, src.h, (flip & SDL_FLIP_VERTICAL) != 0, rows_);
  // SDL mirrors by way of an image in ARGB8888, whose blending onto the picture rounds differently
  // from that of the sprite's own RGBA: a mirrored part is copied from that format too.
  const bool mirrored = flip != SDL_FLIP_NONE;
  part_.resize(static_cast<std::size_t>(seen.w) * static_cast<std::size_t>(seen.h) * 4);
  std::uint8_t* out = part_.data();
  for (int row : rows_) {
    const std::uint8_t* line = image.rgba.data() + static_cast<std::size_t>(row) *
                                                       static_cast<std::size_t>(image.width) * 4;
    for (int column : columns_) {
      const std::uint8_t* p = line + static_cast<std::size_t>(column) * 4;
      if (mirrored) {  // ARGB8888 as a word: blue, green, red, alpha in memory
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = p[3];
      } else {
        std::memcpy(out, p, 4);
      }
      out += 4;
    }
  }
  SDL_Texture* texture = part_texture(mirrored, seen.w, seen.h);
  if (texture == nullptr)
    return;
  const SDL_Rect part{0, 0, seen.w, seen.h};
  SDL_UpdateTexture(texture, &part, part_.data(), seen.w * 4);
  set_tint(texture, mod);
  const SDL_Rect at = shown(seen);
  SDL_RenderCopy(renderer_, texture, &part, &at);
}

SDL_Texture* Canvas::part_texture(bool mirrored, int width, int height) {
  // Past kPartTextures copies of a kind in one frame the textures are taken again in turn.
  const int k = mirrored ? 1 : 0;
  std::vector<PartTexture>& kind = part_textures_[k];
  const std::size_t n = parts_used_[k]++ % kPartTextures;
  if (n == kind.size())
    kind.emplace_back();
  PartTexture& part = kind[n];
  if (part.texture != nullptr && part.width >= width && part.height >= height)
    return part.texture;
  if (part.texture != nullptr)
    SDL_DestroyTexture(part.texture);
  part.width = std::max(part.width, width);
  part.height = std::max(part.height, height);
  part.texture =
      SDL_CreateTexture(renderer_, mirrored ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32,
                        SDL_TEXTUREACCESS_STREAMING, part.width, part.height);
  if (part.texture == nullptr) {
    part.width = part.height = 0;
    return nullptr;
  }
  SDL_SetTextureBlendMode(part.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(part.texture, SDL_ScaleModeNearest);
  return part.texture;
}

void Canvas::render_one(const TextCommand& c) {
  const engine::Font& f = *c.font;
  SDL_Texture* t = texture_of(f.image);
  if (t == nullptr || c.text.empty())
    return;
  // The text's width is from the first glyph's left edge to the last glyph's right edge: the
  // gap after the last character is not part of it, so centred text is centred on its ink.
  const double n = static_cast<double>(c.text.size());
  const double width = f.scale * (f.advance * n - (f.advance - f.glyph_width));
  double left = c.x;
  if (c.halign == engine::HAlign::center)
    left = c.x - width / 2;
  else if (c.halign == engine::HAlign::right)
    left = c.x - width;
  const std::int64_t x0 = pixel_span(left, left).first;
  const std::int64_t y0 = pixel_span(c.y, c.y).first;
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    const std::size_t cell = f.chars.find(c.text[i]);
    if (cell == std::string::npos)
      continue;  // a character the font lacks leaves its place empty
    const SDL_Rect src{static_cast<int>(cell) * f.glyph_width, 0, f.glyph_width, f.glyph_height};
    const SDL_Rect dst{static_cast<int>(x0 + static_cast<std::int64_t>(i) * f.advance * f.scale),
                       static_cast<int>(y0), f.glyph_width * f.scale, f.glyph_height * f.scale};
    copy(t, f.image, src, dst, SDL_FLIP_NONE, c.colour);
  }
}

}  // namespace platform::sdl
