#include "platform/sdl/quiet.hpp"

// On Windows standard error stays as it is while SDL probes.

namespace platform::sdl {

QuietStderr::QuietStderr() = default;

QuietStderr::~QuietStderr() = default;

}  // namespace platform::sdl
