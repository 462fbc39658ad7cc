// Preloaded into a program under test (LD_PRELOAD): writes "present N NS" to the file descriptor
// named by PRESENT_PROBE_FD for each of the first few SDL_RenderPresent calls, NS being
// CLOCK_MONOTONIC nanoseconds, then hands the call on to SDL.
//
// With PRESENT_PROBE_LOG=FILE it also keeps, in memory, the time of every present (as it is
// asked for and as it returns), of every SDL_PollEvent that begins taking the queue (the call
// after one that found it empty) and of every key press SDL_PollEvent hands over, and writes them
// to FILE as the program exits, a line each: "present BEGIN END", "pump NS", "key NS"
// (bench_keylat reads them). Nothing is written while the program runs.

#include <SDL_events.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Renderer;

namespace {

long long mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

struct Record {
  char kind;  // 'p' present, 'u' pump, 'k' key
  long long a, b;
};

// About an hour at 60 frames a second, three records a frame; later ones are dropped.
constexpr int kRecords = 1 << 19;
Record records[kRecords];
int record_count = 0;
const char* const log_file = std::getenv("PRESENT_PROBE_LOG");

void keep(char kind, long long a, long long b = 0) {
  if (log_file != nullptr && record_count < kRecords)
    records[record_count++] = {kind, a, b};
}

__attribute__((destructor)) void write_log() {
  if (log_file == nullptr)
    return;
  FILE* f = std::fopen(log_file, "w");
  if (f == nullptr)
    return;
  for (int i = 0; i < record_count; ++i) {
    const Record& r = records[i];
    if (r.kind == 'p')
      std::fprintf(f, "present %lld %lld\n", r.a, r.b);
    else
      std::fprintf(f, "%s %lld\n", r.kind == 'u' ? "pump" : "key", r.a);
  }
  std::fclose(f);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Present = void (*)(SDL_Renderer*);
  static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  static int count = 0;
  const long long begin = mono_ns();
  if (count < 4) {
    ++count;
    if (const char* fd = std::getenv("PRESENT_PROBE_FD")) {
      char line[64];
      const int n = std::snprintf(line, sizeof line, "present %d %lld\n", count, begin);
      if (n > 0 && write(std::atoi(fd), line, static_cast<std::size_t>(n)) < 0) {
        // Nobody listening: the program runs on regardless.
      }
    }
  }
  if (real != nullptr)
    real(renderer);
  if (log_file != nullptr)
    keep('p', begin, mono_ns());
}

extern "C" __attribute__((visibility("default"))) int SDL_PollEvent(SDL_Event* event) {
  using Poll = int (*)(SDL_Event*);
  static Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  static bool drained = true;
  if (real == nullptr)
    return 0;
  if (log_file == nullptr)
    return real(event);
  if (drained)
    keep('u', mono_ns());
  const int got = real(event);
  drained = got == 0;
  if (got != 0 && event != nullptr && event->type == SDL_KEYDOWN && event->key.repeat == 0)
    keep('k', mono_ns());
  return got;
}
