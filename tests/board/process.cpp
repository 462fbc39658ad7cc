/*
 * Runs the board's executable as a child process and learns its port from the line it prints. The
 * constructor spawns it on port 0 with its standard output on a pipe and reads up to the first
 * newline. kill() sends a signal and reaps the child, which the destructor does with SIGKILL.
 */
#include "process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "databases.hpp"
#include "kit.hpp"

extern char** environ;

namespace board_test {

const std::string& secret_file() {
  static const std::string file = [] {
    const std::string f = temp_dir() + "/secret";
    std::ofstream(f) << kSecret << "\n";
    return f;
  }();
  return file;
}

BoardProcess::BoardProcess(const std::string& db, const std::vector<std::string>& more) {
  std::vector<std::string> args = {
      DRIFTMARK_BOARD_EXE, "--db",   db,        "--secret", secret_file(), "--listen",
      "127.0.0.1:0",       "--rate", "1000000", "--burst",  "1000000"};
  args.insert(args.end(), more.begin(), more.end());
  // These pointers lead into the strings of `args`, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0)
    throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read() can return 0 once the child exits, which ends the
  // loop early.
  close(out[1]);
  if (rc != 0)
    throw std::runtime_error("driftmark-board did not start");
  std::string said;
  const std::string mark = "listening on http://127.0.0.1:";
  // 200 turns of at most 100 ms each: a silent child is given about 20 seconds.
  for (int waited = 0; said.find('\n') == std::string::npos && waited < 200; ++waited) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0)
        break;
      said.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(out[0]);
  const std::size_t at = said.find(mark);
  if (at == std::string::npos) {
    // A constructor that throws runs no destructor, so the child is killed and reaped here.
    kill(SIGKILL);
    throw std::runtime_error("driftmark-board did not listen: " + said);
  }
  port_ = std::stoi(said.substr(at + mark.size()));
}

int BoardProcess::kill(int signal) {
  if (pid_ <= 0)
    return -1;
  ::kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // A later call, the destructor's included, then returns -1 and cannot signal a process that has
  // since been given the same id.
  pid_ = -1;
  return status;
}

BoardProcess::~BoardProcess() {
  kill(SIGKILL);
}

}  // namespace board_test
