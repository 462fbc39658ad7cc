#include "app/process.hpp"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <system_error>

#include "app/files.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace app {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_stop = 0;

// The outputs written in place, each as its descriptor + 1 (0: a free slot). Read by the signal
// handler, so only whole words written one at a time.
constexpr int kWatched = 8;
volatile std::sig_atomic_t g_watched[kWatched] = {};

void stop_waiting(int fd) {
#if !defined(_WIN32)
  // fcntl is safe in a signal handler.
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1)
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
#else
  (void)fd;
#endif
}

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

}  // namespace

void prepare_standard_streams() {
#if !defined(_WIN32)
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free number is taken, and every lower one is open by now: this is `fd`.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0)
      ::close(opened);
  }
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void catch_stop_signals() {
#if defined(_WIN32)
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
#else
  struct sigaction sa = {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    sigaction(s, &sa, nullptr);
#endif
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

fs::path locate_executable(const ExecutableClues& clues) {
  std::error_code ec;
  auto file = [&ec](const fs::path& p) { return !p.empty() && fs::is_regular_file(p, ec); };
  // Through its symbolic links, as the kernel's own link is: the data sits beside the real file.
  auto absolute = [&clues, &ec](const fs::path& p) {
    const fs::path whole = (p.is_absolute() ? p : clues.cwd / p).lexically_normal();
    const fs::path real = fs::weakly_canonical(whole, ec);
    return ec ? whole : real;
  };
  if (file(clues.proc_exe))
    return clues.proc_exe;
  if (!clues.exec_name.empty() && file(absolute(path_of(clues.exec_name))))
    return absolute(path_of(clues.exec_name));
  if (clues.argv0.empty())
    return {};
  const fs::path named = path_of(clues.argv0);
  // A name with a folder in it was taken as it is; a bare name was looked up on PATH, as the
  // shell does (an empty entry is the current directory).
  if (clues.argv0.find('/') != std::string::npos
#if defined(_WIN32)
      || clues.argv0.find('\\') != std::string::npos
#endif
  )
    return file(absolute(named)) ? absolute(named) : fs::path();
#if defined(_WIN32)
  constexpr char kSeparator = ';';
#else
  constexpr char kSeparator = ':';
#endif
  std::size_t start = 0;
  while (start <= clues.path_env.size()) {
    std::size_t end = clues.path_env.find(kSeparator, start);
    if (end == std::string::npos)
      end = clues.path_env.size();
    const fs::path dir = path_of(clues.path_env.substr(start, end - start));
    const fs::path candidate = absolute(dir / named);
    if (file(candidate))
      return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace app
