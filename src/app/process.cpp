#include "app/process.hpp"

#include <cerrno>
#include <csignal>

#include "app/process_system.hpp"

namespace app {

namespace {

volatile std::sig_atomic_t g_stop = 0;

// The outputs written in place, each as its descriptor + 1 (0: a free slot). Read by the signal
// handler, so only whole words written one at a time.
constexpr int kWatched = 8;
volatile std::sig_atomic_t g_watched[kWatched] = {};

}  // namespace

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  g_stop = 1;
  for (int i = 0; i < kWatched; ++i) {
    const int fd = g_watched[i] - 1;
    if (fd >= 0)
      stop_waiting(fd);
  }
  errno = saved;
}

bool stop_signal_received() {
  return g_stop != 0;
}

void watch_output(int fd) {
  for (int i = 0; i < kWatched; ++i) {
    if (g_watched[i] == 0) {
      g_watched[i] = fd + 1;
      break;
    }
  }
  // A signal that came before the descriptor was watched still counts.
  if (g_stop != 0)
    stop_waiting(fd);
}

void forget_output(int fd) {
  for (int i = 0; i < kWatched; ++i) {
    if (g_watched[i] == fd + 1)
      g_watched[i] = 0;
  }
}

}  // namespace app
