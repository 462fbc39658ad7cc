#pragma once
// Between process.cpp and its half for each system (process_posix.cpp, process_windows.cpp):
// what a stop signal does, and what the system is asked when one arrives.

namespace app {

// The handler of the stop signals: raises the flag and stops every watched output waiting.
extern "C" void on_stop_signal(int);

// Makes a watched output's descriptor give up waiting for its reader: called from the signal
// handler, so it makes only calls that are safe there.
void stop_waiting(int fd);

}  // namespace app
