// The least an SDL program does to show a picture: start the video, open a window of the
// game's size with a renderer, present once and exit. The yardstick for the game's start-up.
//
// With --loop it is the yardstick for the time from a key to the picture that shows it
// (bench_keylat): a window of the game's window size (twice the room) and renderer, and a frame
// every 1/60 s on an absolute deadline (clock_nanosleep) that takes SDL's events, moves a black
// square 6 pixels a frame while an arrow key is held and presents. It runs until its window is
// closed or it gets SIGTERM or SIGINT. --loop --early-poll takes the events before the wait
// instead of after it, for comparison. With --renderer-name it prints the name of the renderer
// SDL picks for such a window and exits.
//
// --loop --scene-target and --loop --scene-straight draw the game's scene (one frame of its first
// room, the same shapes from images of the same sizes, see draw_scene) instead of the square; the
// player moves as the square did. The first into a texture of the room's size (640 x 360)
// stretched over the window, the second straight into the window at twice the size, for the cost
// of each way on its own.

#include <SDL.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

void on_stop(int) {
  stop = 1;
}

std::int64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

enum class Scene { none, target, straight };

// The images the scene draws from, of the game's sizes, each with its transparent parts.
struct Images {
  SDL_Texture* line = nullptr;    // 4 x 4, opaque
  SDL_Texture* pickup = nullptr;  // 12 x 12, a diamond
  SDL_Texture* player = nullptr;  // 16 x 16, a disc, tinted black
  SDL_Texture* font = nullptr;    // 340 x 7: 68 glyphs of 5 x 7, tinted black
};

// One frame of the game's first room as its canvas draws it, shape for shape: the background,
// a pickup, five lines (a 4 x 4 image stretched, two of them across the room's edge, which the
// clip rectangle cuts), the player, the HUD's bar and the time's four glyphs (at twice their
// size). At `scale`, its (0, 0) at (ox, oy), filling what it draws into; the player at room
// column x. Without `lines`, the lines are left out (as bench_keylat's game has none).
void draw_scene(SDL_Renderer* r, const Images& im, bool lines, int scale, int ox, int oy, int x) {
  const auto at = [&](int x0, int y0, int w, int h) {
    return SDL_Rect{ox + x0 * scale, oy + y0 * scale, w * scale, h * scale};
  };
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  // The room fills the window (or the target): cleared to its background.
  SDL_SetRenderDrawColor(r, 0xF0, 0xF0, 0xF0, 255);
  SDL_RenderClear(r);
  const SDL_Rect room = at(0, 0, 640, 360);
  SDL_RenderSetClipRect(r, &room);
  const SDL_Rect pickup = at(435, 196, 12, 12);
  SDL_RenderCopy(r, im.pickup, nullptr, &pickup);
  const SDL_Rect line_places[] = {at(502, 0, 4, 148), at(282, 124, 4, 148), at(102, 249, 4, 148),
                                  at(40, 286, 160, 4), at(520, 86, 160, 4)};
  if (lines) {
    for (const SDL_Rect& line : line_places)
      SDL_RenderCopy(r, im.line, nullptr, &line);
  }
  const SDL_Rect player = at(x, 172, 16, 16);
  SDL_RenderCopy(r, im.player, nullptr, &player);
  SDL_SetRenderDrawColor(r, 0x00, 0x00, 0xFF, 255);
  const SDL_Rect bar = at(32, 16, 577, 17);
  SDL_RenderFillRect(r, &bar);
  const int glyphs[] = {1, 11, 1, 8};
  for (int i = 0; i < 4; ++i) {
    const SDL_Rect src{glyphs[i] * 5, 0, 5, 7};
    const SDL_Rect glyph = at(297 + i * 12, 60, 10, 14);
    SDL_RenderCopy(r, im.font, &src, &glyph);
  }
  SDL_RenderSetClipRect(r, nullptr);
}

// A w x h image whose pixel (x, y) is opaque where `ink` says so and transparent elsewhere.
template <typename Ink>
SDL_Texture* make_image(SDL_Renderer* r, int w, int h, std::uint32_t colour, Ink ink) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      pixels[static_cast<std::size_t>(y * w + x)] = ink(x, y) ? 0xFF000000u | colour : 0;
  }
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (t != nullptr) {
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  }
  return t;
}

Images make_images(SDL_Renderer* r) {
  Images im;
  im.line = make_image(r, 4, 4, 0xE03030, [](int, int) { return true; });
  im.pickup = make_image(r, 12, 12, 0x3080F0, [](int x, int y) {
    return std::abs(2 * x - 11) + std::abs(2 * y - 11) <= 12;
  });
  im.player = make_image(r, 16, 16, 0xFFFFFF, [](int x, int y) {
    return (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15) <= 256;
  });
  im.font =
      make_image(r, 340, 7, 0xFFFFFF, [](int x, int y) { return (x + y) % 5 != 4 && x % 5 != 0; });
  SDL_SetTextureColorMod(im.player, 0, 0, 0);
  SDL_SetTextureColorMod(im.font, 0, 0, 0);
  return im;
}

int loop(SDL_Window* window, SDL_Renderer* renderer, bool early_poll, Scene scene, bool lines) {
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  int x = w / 2, dx = 0;
  const Images images = scene == Scene::none ? Images{} : make_images(renderer);
  SDL_Texture* room = scene == Scene::target ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                                                 SDL_TEXTUREACCESS_TARGET, 640, 360)
                                             : nullptr;
  bool left = false, right = false;
  constexpr std::int64_t kPeriod = 1'000'000'000 / 60;
  std::int64_t deadline = mono_ns();
  while (stop == 0) {
    const auto poll = [&] {
      SDL_Event e;
      while (SDL_PollEvent(&e) != 0) {
        if (e.type == SDL_QUIT)
          stop = 1;
        if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.repeat == 0) {
          const bool down = e.type == SDL_KEYDOWN;
          if (e.key.keysym.scancode == SDL_SCANCODE_LEFT)
            left = down;
          if (e.key.keysym.scancode == SDL_SCANCODE_RIGHT)
            right = down;
        }
      }
    };
    if (early_poll)
      poll();
    deadline += kPeriod;
    const std::int64_t now = mono_ns();
    if (deadline < now)
      deadline = now;  // late: start the count afresh, as the game does
    timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0 && stop == 0) {
    }
    if (!early_poll)
      poll();
    dx = left ? -6 : right ? 6 : 0;
    x += dx;
    if (x < 0)
      x = 0;
    if (x > w - 16)
      x = w - 16;
    if (scene == Scene::target) {
      SDL_SetRenderTarget(renderer, room);
      draw_scene(renderer, images, lines, 1, 0, 0, x / 2);
      SDL_SetRenderTarget(renderer, nullptr);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      const SDL_Rect dst{(w - 1280) / 2, (h - 720) / 2, 1280, 720};
      SDL_RenderCopy(renderer, room, nullptr, &dst);
    } else if (scene == Scene::straight) {
      draw_scene(renderer, images, lines, 2, (w - 1280) / 2, (h - 720) / 2, x / 2);
    } else {
      SDL_SetRenderDrawColor(renderer, 0xC0, 0xC0, 0xC0, 255);
      SDL_RenderClear(renderer);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      const SDL_Rect figure{x, h / 2 - 8, 16, 16};
      SDL_RenderFillRect(renderer, &figure);
    }
    SDL_RenderPresent(renderer);
  }
  if (room != nullptr)
    SDL_DestroyTexture(room);
  for (SDL_Texture* t : {images.line, images.pickup, images.player, images.font}) {
    if (t != nullptr)
      SDL_DestroyTexture(t);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool looping = false, name_only = false, early_poll = false, scene_target = false,
       scene_straight = false, without_lines = false;
  CLI::App cli{"The least an SDL program does to show a picture.", "bare_sdl"};
  cli.add_flag("--loop", looping, "a frame every 1/60 s until closed, for bench_keylat");
  cli.add_flag("--renderer-name", name_only, "print the renderer SDL picks, and exit");
  cli.add_flag("--early-poll", early_poll, "with --loop: take the events before the wait");
  auto* target = cli.add_flag("--scene-target", scene_target,
                              "with --loop: the game's scene, through a room-sized texture");
  cli.add_flag("--scene-straight", scene_straight,
               "with --loop: the game's scene, straight into the window")
      ->excludes(target);
  cli.add_flag("--without-lines", without_lines, "with a scene: leave its lines out");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    return 1;
  // The game's window: twice its room of 640 x 360 when looping.
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, looping ? 1280 : 640,
                       looping ? 720 : 360, name_only ? SDL_WINDOW_HIDDEN : 0);
  if (window == nullptr)
    return 1;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr)
    return 1;
  int status = 0;
  SDL_RendererInfo info{};
  if (name_only) {
    status = SDL_GetRendererInfo(renderer, &info) == 0 && std::puts(info.name) >= 0 ? 0 : 1;
  } else if (looping) {
    status = loop(window, renderer, early_poll,
                  scene_target     ? Scene::target
                  : scene_straight ? Scene::straight
                                   : Scene::none,
                  !without_lines);
  } else {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
