#pragma once
// What the game sets up about its own process before it opens any file: the standard streams,
// the signals that ask it to stop, and where its own executable is.

#include <filesystem>
#include <string>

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

// A descriptor that an output writes in place (a pipe, a terminal, the shell's file): when a
// stop signal arrives it is made non-blocking, so that a write waiting for a reader that stopped
// reading returns, and no later write waits either. Up to 8 at once; forget it before closing.
void watch_output(int fd);
void forget_output(int fd);

// What tells where the running executable is, most reliable first. `proc_exe` is the kernel's
// link to it (/proc/self/exe), `exec_name` the name it was started under (the kernel keeps the
// path execve() was given, which the shell found on PATH), `argv0`, `path_env` the PATH to
// search for a bare argv0, `cwd` for relative names.
struct ExecutableClues {
  std::filesystem::path proc_exe;
  std::string exec_name;
  std::string argv0;
  std::string path_env;
  std::filesystem::path cwd;
};
// The clues every system has: argv0, PATH and the current directory.
ExecutableClues shell_clues(const char* argv0);
// The executable's absolute path from the clues, or empty when none of them leads to a file.
std::filesystem::path locate_executable(const ExecutableClues& clues);
// This process's executable, from this process's clues.
std::filesystem::path executable_path(const char* argv0);

}  // namespace app
