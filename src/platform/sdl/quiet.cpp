/*
 * On Unix, points standard error at /dev/null while the object lives, then restores the saved
 * descriptor.
 */
#include "platform/sdl/quiet.hpp"

#include <cstdio>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform::sdl {

QuietStderr::QuietStderr() {
#if defined(__unix__)
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  // Without a saved copy the switch could not be undone, so it is skipped.
  if (saved_ >= 0 && null >= 0)
    dup2(null, STDERR_FILENO);
  if (null >= 0)
    close(null);
#endif
}

QuietStderr::~QuietStderr() {
#if defined(__unix__)
  if (saved_ >= 0) {
    // Flushed before the switch back, so text still buffered goes to /dev/null too.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
#endif
}

}  // namespace platform::sdl
