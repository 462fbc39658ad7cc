#pragma once
// What the game sets up about its own process before it opens any file: the standard streams and
// the signals that ask it to stop.

namespace app {

// Makes sure descriptors 0, 1 and 2 are open (onto the null device where they were closed), so
// that a file the game opens never takes the number of standard output or error and receives
// what was meant for them; ignores SIGPIPE, so that a closed pipe is a failed write the game
// reports, not its sudden death.
void prepare_standard_streams();

// From now on SIGINT, SIGTERM and (where there is one) SIGHUP only raise a flag: the frame loop
// sees it and ends the game as Escape does, so the recording and every other output is written.
void catch_stop_signals();
// True once one of those signals has arrived.
bool stop_signal_received();

}  // namespace app
