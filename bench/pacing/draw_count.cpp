// Preloaded into a program that draws through SDL (LD_PRELOAD): counts its drawing calls and
// writes, as it exits, how many it made a frame on average, to the file named by DRAW_COUNT_LOG
// (standard error without it). A frame ends at each SDL_RenderPresent; the first 60 are left out
// (start-up). Counted: copies (SDL_RenderCopy, SDL_RenderCopyEx) and the window pixels they
// cover, filled rectangles and the pixels they cover, clears, texture uploads (SDL_UpdateTexture),
// and pthread_barrier_wait calls in any thread: Mesa's llvmpipe meets its rasterising threads at
// a barrier twice for each scene it rasterises, so with N threads a frame drawn in one pass makes
// 2N. Each call is handed on to the real function.

#include <SDL_rect.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

struct SDL_Renderer;
struct SDL_Texture;

namespace {

constexpr long long kSkipped = 60;

std::atomic<long long> frames{0};
long long copies = 0, copied_pixels = 0, fills = 0, filled_pixels = 0, clears = 0, uploads = 0;
std::atomic<long long> barriers{0};

bool counting() {
  return frames.load(std::memory_order_relaxed) >= kSkipped;
}

long long area(const SDL_Rect* r) {
  return r != nullptr ? static_cast<long long>(r->w) * r->h : 0;
}

// The real function, looked up once (each caller keeps it in a static).
template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void write_counts() {
  const long long n = frames.load() - kSkipped;
  if (n <= 0)
    return;
  const char* file = std::getenv("DRAW_COUNT_LOG");
  FILE* f = file != nullptr ? std::fopen(file, "w") : stderr;
  if (f == nullptr)
    return;
  const double d = static_cast<double>(n);
  std::fprintf(f,
               "%lld frames; a frame: %.2f copies of %.0f pixels, %.2f fills of %.0f pixels, "
               "%.2f clears, %.2f uploads, %.2f barrier waits\n",
               n, copies / d, copied_pixels / d, fills / d, filled_pixels / d, clears / d,
               uploads / d, static_cast<double>(barriers.load()) / d);
  if (f != stderr)
    std::fclose(f);
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* r) {
  frames.fetch_add(1, std::memory_order_relaxed);
  static const auto next = real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
  next(r);
}

int SDL_RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst) {
  if (counting()) {
    ++copies;
    copied_pixels += area(dst);
  }
  using F = int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
  static const auto next = real<F>("SDL_RenderCopy");
  return next(r, t, src, dst);
}

int SDL_RenderCopyEx(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst,
                     double angle, const SDL_Point* centre, int flip) {
  if (counting()) {
    ++copies;
    copied_pixels += area(dst);
  }
  using F = int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*, double,
                    const SDL_Point*, int);
  static const auto next = real<F>("SDL_RenderCopyEx");
  return next(r, t, src, dst, angle, centre, flip);
}

int SDL_RenderFillRect(SDL_Renderer* r, const SDL_Rect* rect) {
  if (counting()) {
    ++fills;
    filled_pixels += area(rect);
  }
  static const auto next = real<int (*)(SDL_Renderer*, const SDL_Rect*)>("SDL_RenderFillRect");
  return next(r, rect);
}

int SDL_RenderClear(SDL_Renderer* r) {
  if (counting())
    ++clears;
  static const auto next = real<int (*)(SDL_Renderer*)>("SDL_RenderClear");
  return next(r);
}

int SDL_UpdateTexture(SDL_Texture* t, const SDL_Rect* rect, const void* pixels, int pitch) {
  if (counting())
    ++uploads;
  using F = int (*)(SDL_Texture*, const SDL_Rect*, const void*, int);
  static const auto next = real<F>("SDL_UpdateTexture");
  return next(t, rect, pixels, pitch);
}

int pthread_barrier_wait(pthread_barrier_t* b) {
  if (counting())
    barriers.fetch_add(1, std::memory_order_relaxed);
  static const auto next = real<int (*)(pthread_barrier_t*)>("pthread_barrier_wait");
  return next(b);
}

}  // extern "C"
