// The window's picture at every whole scale, with its black bars, is the room's picture (what a
// screenshot reads) stretched: whether the canvas draws the frame straight into the window or
// into its room-sized target first. Needs an X display (test_sdl_shown.sh starts one); the
// renderer is SDL's choice or SDL_RENDER_DRIVER's.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/canvas.hpp"
#include "test_sprite.hpp"

namespace {

constexpr int kRoomW = 640, kRoomH = 360;

// One opaque white pixel.
engine::Sprite white_pixel() {
  engine::Sprite s;
  s.name = "spr_white";
  s.image = {1, 1, {255, 255, 255, 255}};
  return s;
}

// More copies across the room's bottom edge, scaled and mirrored, than the canvas keeps textures
// for in a frame: each one its own tint, over the columns from `left` for 8.
struct EdgeCopy {
  int left;
  bool mirrored;
  engine::Colour tint;
};
std::vector<EdgeCopy> edge_copies() {
  std::vector<EdgeCopy> copies;
  for (int i = 0; i < 24; ++i)
    copies.push_back({30 + i * 24, i % 2 == 1, engine::make_colour(i * 10, 255 - i * 10, 0x40)});
  return copies;
}

// A frame of every kind of drawing: inside the room and across its edges, scaled, mirrored,
// tinted, and rectangles.
void draw_frame(platform::sdl::Canvas& c, const engine::Sprite& s, const engine::Sprite& white) {
  c.begin_frame(kRoomW, kRoomH, 0x336699);
  c.fill_rectangle(-20, 300, 700, 340, 0xC08040);
  c.fill_rectangle(100.5f, 20.25f, 180.75f, 60.5f, 0x20E020);
  struct Place {
    float x, y, xscale, yscale;
    engine::Colour blend;
  };
  const Place places[] = {
      {320, 180, 1, 1, 0xFFFFFF},
      {50, 50, 7, 5, 0xFFFFFF},
      {639, 10, 1, 1, 0xFFFFFF},
      {0, 359, 1, 1, 0x808080},
      {-3.3f, 7.7f, 7.3f, 2.6f, 0x808080},
      {600, 340, 100.5f, 41.75f, 0xFFFFFF},
      {10, 100, -5, 1, 0xFFFFFF},
      {630, 200, -41.7f, -3.2f, 0x00FFFF},
      {320, 180, 123.456f, -97.5f, 0xFF00FF},
      {200, 359, 3, -7, 0x808080},
      {-1, 150, -3, -3, 0xFFFFFF},
  };
  for (const Place& p : places)
    c.draw_sprite(s, p.x, p.y, p.xscale, p.yscale, p.blend);
  for (const EdgeCopy& e : edge_copies()) {
    c.draw_sprite(white, static_cast<float>(e.mirrored ? e.left + 8 : e.left), 356,
                  e.mirrored ? -8.0f : 8.0f, 8, e.tint);
  }
  c.end_frame();
}

TEST(Shown, TheWindowShowsTheRoomsPictureStretchedAtEveryWholeScale) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const engine::Sprite sprite = sim::test_sprite(), white = white_pixel();
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{640, 360}, {700, 400}, {1280, 720}, {1301, 751}, {1930, 1090}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    SDL_Window* window = SDL_CreateWindow("shown", 0, 0, size.w, size.h, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    std::string error;
    {
      auto canvas = platform::sdl::Canvas::for_window(window, renderer, kRoomW, kRoomH, error);
      ASSERT_TRUE(canvas) << error;
      draw_frame(*canvas, sprite, white);
      engine::Image room, shown;
      ASSERT_TRUE(canvas->read_shown_pixels(shown, error)) << error;
      ASSERT_TRUE(canvas->read_pixels(room, error)) << error;
      for (const EdgeCopy& e : edge_copies()) {
        const std::size_t at =
            (358 * static_cast<std::size_t>(kRoomW) + static_cast<std::size_t>(e.left) + 4) * 4;
        const std::uint8_t want[3] = {static_cast<std::uint8_t>(engine::colour_red(e.tint)),
                                      static_cast<std::uint8_t>(engine::colour_green(e.tint)),
                                      static_cast<std::uint8_t>(engine::colour_blue(e.tint))};
        EXPECT_TRUE(std::equal(want, want + 3, room.rgba.begin() + static_cast<std::ptrdiff_t>(at)))
            << info.name << ": the copy across the edge from column " << e.left
            << " shows another's pixels";
      }
      const int scale = std::min(shown.width / kRoomW, shown.height / kRoomH);
      ASSERT_GE(scale, 1);
      const int x0 = (shown.width - kRoomW * scale) / 2, y0 = (shown.height - kRoomH * scale) / 2;
      int differing = 0;
      for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
          const int rx = x - x0, ry = y - y0;
          const bool inside = rx >= 0 && ry >= 0 && rx < kRoomW * scale && ry < kRoomH * scale;
          std::uint8_t want[4] = {0, 0, 0, 255};
          if (inside) {
            const std::size_t at = (static_cast<std::size_t>(ry / scale) * kRoomW +
                                    static_cast<std::size_t>(rx / scale)) *
                                   4;
            for (int k = 0; k < 4; ++k)
              want[k] = room.rgba[at + static_cast<std::size_t>(k)];
          }
          const std::size_t at =
              (static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.width) +
               static_cast<std::size_t>(x)) *
              4;
          bool same = true;
          for (int k = 0; k < 4; ++k)
            same = same && shown.rgba[at + static_cast<std::size_t>(k)] == want[k];
          if (!same && differing++ < 5)
            ADD_FAILURE() << info.name << ": the window's pixel (" << x << ", " << y
                          << ") is not the room's (" << rx / scale << ", " << ry / scale << ")";
        }
      }
      EXPECT_EQ(differing, 0) << info.name
                              << ", straight: " << platform::sdl::draws_straight(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
