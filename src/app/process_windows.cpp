#include <csignal>

#include "app/process.hpp"
#include "app/process_system.hpp"

namespace app {

// The C runtime's descriptors have no non-blocking mode to switch to: a write in place is left
// as it is.
void stop_waiting(int) {}

// Closed standard streams taken over by later files, and SIGPIPE, are POSIX's: nothing to
// prepare here.
void prepare_standard_streams() {}

void catch_stop_signals() {
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
}

}  // namespace app
