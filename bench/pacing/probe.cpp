// Preloaded into a program under test (LD_PRELOAD): writes "present N NS" to the file descriptor
// named by PRESENT_PROBE_FD for each of the first few SDL_RenderPresent calls, NS being
// CLOCK_MONOTONIC nanoseconds, then hands the call on to SDL.

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Renderer;

extern "C" __attribute__((visibility("default"))) void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Present = void (*)(SDL_Renderer*);
  static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  static int count = 0;
  if (count < 4) {
    ++count;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (const char* fd = std::getenv("PRESENT_PROBE_FD")) {
      char line[64];
      const int n = std::snprintf(line, sizeof line, "present %d %lld\n", count,
                                  static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec);
      if (n > 0 && write(std::atoi(fd), line, static_cast<std::size_t>(n)) < 0) {
        // Nobody listening: the program runs on regardless.
      }
    }
  }
  if (real != nullptr)
    real(renderer);
}
