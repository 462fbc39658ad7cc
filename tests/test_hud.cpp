// The HUD as it appears on screen: frames drawn by SDL's software renderer (no video driver) and
// read back pixel by pixel.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/sdl/canvas.hpp"
#include "sim/harness.hpp"
#include "test_sprite.hpp"

namespace {

using content::obj_control;
using content::obj_extra;
using content::obj_player;
using sim::bare_room;
using sim::Harness;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr engine::Colour kEmpty = 0xC0C0C0;  // a room without a background layer

// A game drawn into a room-sized picture. The room holds the controller and a pickup parked in
// the bottom-right corner, so no pickup lands on the HUD; `more` adds instances.
class Screen {
 public:
  explicit Screen(std::vector<engine::PlacedInstance> more = {}) {
    std::string error;
    canvas_ = platform::sdl::Canvas::offscreen(kWidth, kHeight, error);
    if (!canvas_)
      throw std::runtime_error(error);
    std::vector<engine::PlacedInstance> placed{{obj_control, 0, 0},
                                               {obj_extra, kWidth - 8, kHeight - 8}};
    placed.insert(placed.end(), more.begin(), more.end());
    game_ = std::make_unique<Harness>(bare_room(kWidth, kHeight, placed),
                                      Harness::Devices{nullptr, canvas_.get()});
  }
  Harness& game() { return *game_; }
  // Runs a frame and reads its picture.
  void frame() {
    game_->frame();
    std::string error;
    ASSERT_TRUE(canvas_->read_pixels(shot_, error)) << error;
    ASSERT_EQ(shot_.width, kWidth);
    ASSERT_EQ(shot_.height, kHeight);
  }
  engine::Colour at(int x, int y) const {
    const auto i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
    return engine::make_colour(shot_.rgba[i], shot_.rgba[i + 1], shot_.rgba[i + 2]);
  }

 private:
  std::unique_ptr<platform::sdl::Canvas> canvas_;
  std::unique_ptr<Harness> game_;
  engine::Image shot_;
};

// The columns of the row that hold the colour, as first and last; {-1, -1} for none.
std::pair<int, int> columns_of(const Screen& s, int y, engine::Colour c) {
  int first = -1, last = -1;
  for (int x = 0; x < kWidth; ++x) {
    if (s.at(x, y) == c) {
      if (first < 0)
        first = x;
      last = x;
    }
  }
  return {first, last};
}

TEST(Hud, TheBarCoversExactlyTheColumnsItsStaminaGivesAndRows16To32) {
  struct Case {
    double stam;
    int first, last;
  };
  const Case cases[] = {
      {1.0, 32, kWidth - 32},                 // full: 32 columns free at the left, 31 at the right
      {0.5, 32, 320},         {0.0, 32, 32},  // empty: the single column x = 32
      {-0.01, 26, 32},        // below 0: the far corner is left of x1 and the corners swap
      {1.2, 32, kWidth - 1},  // above 1: it runs off the right edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stam " + std::to_string(c.stam));
    Screen s;
    s.game().engine().globals().stam = c.stam;
    s.frame();
    for (int y = 16; y <= 32; ++y)
      EXPECT_EQ(columns_of(s, y, engine::c_blue), std::make_pair(c.first, c.last)) << "row " << y;
    EXPECT_EQ(columns_of(s, 15, engine::c_blue).first, -1);
    EXPECT_EQ(columns_of(s, 33, engine::c_blue).first, -1);
    if (c.first > 0) {
      EXPECT_EQ(s.at(c.first - 1, 24), kEmpty);
    }
    if (c.last < kWidth - 1) {
      EXPECT_EQ(s.at(c.last + 1, 24), kEmpty);
    }
  }
}

// The time as it must look: each glyph's cell from the font, scaled, in black, the whole text
// centred on room_width / 2 (from the first glyph's left edge to the last glyph's right edge)
// with its top at room_height / 6. Everything around it within a margin is the empty room.
void expect_time_text(const Screen& s, const std::string& text) {
  const engine::Font& f = sim::shipped_data().fonts.at(0);
  const int n = static_cast<int>(text.size());
  const int width = f.scale * (f.advance * n - (f.advance - f.glyph_width));
  const int left = kWidth / 2 - width / 2;
  const int top = kHeight / 6;
  const int height = f.glyph_height * f.scale;
  ASSERT_EQ(width % 2, 0) << "the shipped font centres on a whole pixel";
  constexpr int kMargin = 6;
  int wrong = 0;
  for (int y = top - kMargin; y < top + height + kMargin; ++y) {
    for (int x = left - kMargin; x < left + width + kMargin; ++x) {
      bool ink = false;
      const int dx = x - left, dy = y - top;
      if (dx >= 0 && dy >= 0 && dy < height) {
        const int i = dx / (f.advance * f.scale);
        const int gx = (dx % (f.advance * f.scale)) / f.scale;
        if (i < n && gx < f.glyph_width) {
          const auto cell = static_cast<int>(f.chars.find(text[static_cast<std::size_t>(i)]));
          const int px = cell * f.glyph_width + gx, py = dy / f.scale;
          ink = f.image.rgba[(static_cast<std::size_t>(py) * f.image.width + px) * 4 + 3] >= 128;
        }
      }
      const engine::Colour want = ink ? engine::c_black : kEmpty;
      if (s.at(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << s.at(x, y)
                      << ", wanted " << want;
    }
  }
  EXPECT_EQ(wrong, 0) << "for the text " << text;
}

TEST(Hud, TheTimeReadsInBlackCentredBelowTheBar) {
  Screen s;
  s.frame();
  expect_time_text(s, "0.02");
  s.game().frames(58);
  s.frame();  // the sixtieth
  ASSERT_EQ(s.game().engine().frame(), 60u);
  expect_time_text(s, "1.00");
}

TEST(Hud, TheFontHasInkForEveryCharacterOfTheTime) {
  // Otherwise the text checks above would pass on blank glyphs.
  const engine::Font& f = sim::shipped_data().fonts.at(0);
  for (char ch : std::string("0123456789.-")) {
    const auto cell = static_cast<int>(f.chars.find(ch));
    ASSERT_GE(cell, 0) << ch;
    int ink = 0;
    for (int y = 0; y < f.glyph_height; ++y)
      for (int x = 0; x < f.glyph_width; ++x)
        ink += f.image.rgba[(static_cast<std::size_t>(y) * f.image.width +
                             static_cast<std::size_t>(cell * f.glyph_width + x)) *
                                4 +
                            3] >= 128;
    EXPECT_GT(ink, 0) << ch;
  }
}

// The player's drawn pixels, near its position: their box and the colour at its centre.
struct Drawn {
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  engine::Colour centre = 0;
};
Drawn player_pixels(const Screen& s, int px, int py) {
  Drawn d;
  for (int y = py - 12; y <= py + 12; ++y) {
    for (int x = px - 12; x <= px + 12; ++x) {
      if (s.at(x, y) == kEmpty)
        continue;
      d.left = std::min(d.left, x);
      d.right = std::max(d.right, x);
      d.top = std::min(d.top, y);
      d.bottom = std::max(d.bottom, y);
    }
  }
  d.centre = s.at(px, py);
  return d;
}

TEST(Hud, ThePlayerTurnsGreyAndSmallerWhileFocused) {
  constexpr int kX = 320, kY = 240;
  Screen s({{obj_player, kX, kY}});
  s.frame();
  const Drawn plain = player_pixels(s, kX, kY);
  EXPECT_EQ(plain.centre, engine::c_black);

  s.game().down(engine::vk::space);
  for (int i = 0; i < 59; ++i)
    s.game().frame();
  s.frame();
  ASSERT_GT(s.game().stam(), 0.0) << "still focused";
  const Drawn focused = player_pixels(s, kX, kY);
  const int r = engine::colour_red(focused.centre);
  EXPECT_EQ(engine::colour_green(focused.centre), r);
  EXPECT_EQ(engine::colour_blue(focused.centre), r);
  EXPECT_GT(r, 96);
  EXPECT_LT(r, 160);

  const int plain_w = plain.right - plain.left + 1, focused_w = focused.right - focused.left + 1;
  const int plain_h = plain.bottom - plain.top + 1, focused_h = focused.bottom - focused.top + 1;
  EXPECT_GT(plain_w, 8);
  // Three quarters of the size, give or take the pixel the edges round to.
  EXPECT_NEAR(focused_w, plain_w * 0.75, 1.0);
  EXPECT_NEAR(focused_h, plain_h * 0.75, 1.0);
}

// The canvas keeps a texture per image; an image whose pixels change where it stands (or another
// image at the same address) must not be drawn from the old texture.
TEST(Canvas, AnImageThatChangesIsDrawnAsItIsNow) {
  Screen screen;
  const int sprite = screen.game().data().objects[obj_extra].sprite;
  ASSERT_GE(sprite, 0);
  engine::Image& image = screen.game().data().sprites[static_cast<std::size_t>(sprite)].image;
  const int cx = kWidth - 8, cy = kHeight - 8;  // the pickup's origin, inside its picture
  screen.frame();
  const engine::Colour before = screen.at(cx, cy);
  ASSERT_NE(before, kEmpty);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = 0;
    image.rgba[i + 1] = 255;
    image.rgba[i + 2] = 0;
    image.rgba[i + 3] = 255;
  }
  screen.frame();
  EXPECT_EQ(screen.at(cx, cy), engine::make_colour(0, 255, 0));
}

// A sprite scaled far beyond the room, or mirrored, across the room's edges: the canvas draws only
// the room's part, and every pixel is the one SDL gives when handed the whole scaled rectangle
// (here in a room small enough for SDL to do that), partial pixels at the edges included.
engine::Image draw_unclipped(int w, int h, engine::Colour background, const engine::Sprite& s,
                             double x, double y, double xscale, double yscale,
                             engine::Colour blend) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     s.image.width, s.image.height);
  SDL_UpdateTexture(t, nullptr, s.image.rgba.data(), s.image.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, static_cast<Uint8>(engine::colour_red(background)),
                         static_cast<Uint8>(engine::colour_green(background)),
                         static_cast<Uint8>(engine::colour_blue(background)), 255);
  SDL_RenderClear(r);
  const platform::sdl::SpritePlace at = platform::sdl::place_sprite(s, x, y, xscale, yscale);
  const SDL_Rect dst{static_cast<int>(at.xs.first), static_cast<int>(at.ys.first),
                     static_cast<int>(at.xs.end - at.xs.first),
                     static_cast<int>(at.ys.end - at.ys.first)};
  const int flip =
      (at.mirrored_x ? SDL_FLIP_HORIZONTAL : 0) | (at.mirrored_y ? SDL_FLIP_VERTICAL : 0);
  SDL_SetTextureColorMod(t, static_cast<Uint8>(engine::colour_red(blend)),
                         static_cast<Uint8>(engine::colour_green(blend)),
                         static_cast<Uint8>(engine::colour_blue(blend)));
  SDL_RenderCopyEx(r, t, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
  SDL_RenderFlush(r);
  engine::Image out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h) * 4)};
  SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), w * 4);
  for (std::size_t i = 3; i < out.rgba.size(); i += 4)
    out.rgba[i] = 255;
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
  return out;
}

TEST(Canvas, ASpriteAcrossTheRoomsEdgeDrawsTheSamePixelsAsTheWholeScaledCopy) {
  constexpr int kW = 40, kH = 30;
  constexpr engine::Colour kBackground = 0x336699;
  const engine::Sprite s = sim::test_sprite();
  struct Case {
    double x, y, xscale, yscale;
    engine::Colour blend;
  };
  const Case cases[] = {
      {20, 15, 3, 3, 0xFFFFFF},          {20, 15, 37, 1, 0xFFFFFF},
      {-3.3, 7.7, 7.3, 2.6, 0x808080},   {35.5, 28.25, 100.5, 41.75, 0xFFFFFF},
      {10, 10, -5, 1, 0xFFFFFF},         {38, 2, -41.7, -3.2, 0x00FFFF},
      {20, 15, 1, -1, 0xFFFFFF},         {41, -2, 1, 1, 0xFFFFFF},
      {0.4f, 29.6f, -0.37, 9, 0xFFFFFF}, {20, 15, 123.456, -97.5, 0xFF00FF},
      {-60, 15, 3, 3, 0xFFFFFF},         {20, 15, 0, 5, 0xFFFFFF},
      {20, 29, 1, -7, 0x808080},         {-1, 15, -3, -3, 0xFFFFFF},
  };
  std::string error;
  auto canvas = platform::sdl::Canvas::offscreen(kW, kH, error);
  ASSERT_TRUE(canvas) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "at (" << c.x << ", " << c.y << ") scaled " << c.xscale << " x " << c.yscale);
    canvas->begin_frame(kW, kH, kBackground);
    canvas->draw_sprite(s, static_cast<float>(c.x), static_cast<float>(c.y),
                        static_cast<float>(c.xscale), static_cast<float>(c.yscale), c.blend);
    canvas->end_frame();
    engine::Image drawn;
    ASSERT_TRUE(canvas->read_pixels(drawn, error)) << error;
    const engine::Image whole =
        draw_unclipped(kW, kH, kBackground, s, static_cast<float>(c.x), static_cast<float>(c.y),
                       static_cast<float>(c.xscale), static_cast<float>(c.yscale), c.blend);
    EXPECT_EQ(drawn.rgba, whole.rgba);
  }
}

}  // namespace
