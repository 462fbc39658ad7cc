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

#include <SDL.h>
#include <time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

int loop(SDL_Window* window, SDL_Renderer* renderer, bool early_poll) {
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  int x = w / 2, dx = 0;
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
    SDL_SetRenderDrawColor(renderer, 0xC0, 0xC0, 0xC0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    const SDL_Rect figure{x, h / 2 - 8, 16, 16};
    SDL_RenderFillRect(renderer, &figure);
    SDL_RenderPresent(renderer);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool looping = argc > 1 && std::strcmp(argv[1], "--loop") == 0;
  const bool name_only = argc > 1 && std::strcmp(argv[1], "--renderer-name") == 0;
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
    status = loop(window, renderer, argc > 2 && std::strcmp(argv[2], "--early-poll") == 0);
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
