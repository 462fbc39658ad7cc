/*
 * Points the standard error descriptor at /dev/null for the object's lifetime, then restores it
 * from a duplicate.
 */
#include "platform/sdl/quiet.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform::sdl {

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  if (saved_ >= 0 && null >= 0)
    dup2(null, STDERR_FILENO);
  if (null >= 0)
    close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ >= 0) {
    // Flushed before the restore, so text buffered meanwhile doesn't surface afterwards.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
}

}  // namespace platform::sdl
