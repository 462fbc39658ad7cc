#pragma once
// Keeps the chatter of system libraries off standard error while SDL probes for a display or an
// audio device (the sound and display libraries print their own failed attempts, line after
// line); the game reports the outcome itself, in one line.

namespace platform::sdl {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace platform::sdl
