#pragma once
// Clients submitting real runs to a board at 127.0.0.1:port, as fast as it answers, each with a
// fresh token: what every answer was, and which runs were acknowledged (201) with which id.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace board_test {

struct Sent {
  std::string code;
  std::string name;
  std::uint64_t seed = 0;
};

// `count` distinct real runs of `frames` frames, named among `names` players.
std::vector<Sent> runs_to_send(int count, std::uint64_t frames, int names, std::uint64_t first);

class Stream {
 public:
  // Starts `clients` threads sending `runs` (each once, in turn) to `port`; one that is refused
  // with 503 or not answered is sent again, with a fresh token, up to its deadline.
  Stream(int port, std::vector<Sent> runs, int clients);
  ~Stream() { stop(); }
  void stop();
  // The port to send to from now on (a board that was started again elsewhere).
  void redirect(int port) { port_ = port; }
  // Runs acknowledged so far, by id (an id twice would be a fault: kept in `twice`).
  std::map<std::int64_t, Sent> acknowledged();
  int count(int status);  // answers with this status so far (0: no answer)
  int twice() const { return twice_; }
  bool done() const { return next_ >= static_cast<int>(runs_.size()) && busy_ == 0; }

 private:
  void client();

  std::atomic<int> port_;
  std::vector<Sent> runs_;
  std::atomic<int> next_{0}, busy_{0}, twice_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::int64_t, Sent> acknowledged_;
  std::map<int, int> statuses_;
  std::vector<std::thread> threads_;
};

}  // namespace board_test
