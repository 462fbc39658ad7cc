#pragma once
// driftmark-board as its own process, for the tests that kill it or run two.

#include <sys/types.h>

#include <string>
#include <vector>

namespace board_test {

class BoardProcess {
 public:
  // Starts driftmark-board on `db` with the test's secret, listening on any free port of
  // 127.0.0.1, and waits (up to 20 s) until it says where it listens.
  BoardProcess(const std::string& db, const std::vector<std::string>& more = {});
  ~BoardProcess();
  int port() const { return port_; }
  // Sends `signal` and waits for the process to end: its wait status.
  int kill(int signal);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A file holding the test's secret (kit.hpp's kSecret).
const std::string& secret_file();

}  // namespace board_test
