/*
 * Builds runs with consecutive seeds and sends them to a board from several threads that take
 * their work from one shared index. A sender retries its run while the answer is 503 or missing,
 * and records each answer under a mutex, so the results can be read while it works. stop() ends
 * the retries and joins the threads.
 */
#include "stream.hpp"

#include <httplib.h>

#include <chrono>

#include "kit.hpp"

namespace board_test {

std::vector<Sent> runs_to_send(int count, std::uint64_t frames, int names, std::uint64_t first) {
  std::vector<Sent> out;
  for (int i = 0; i < count; ++i) {
    // One seed per run keeps the runs distinct: `first` 1000 and `count` 240 give 1000 to 1239.
    // `names` must not be 0, since the name comes from i % names.
    const std::uint64_t seed = first + static_cast<std::uint64_t>(i);
    out.push_back({real_code(seed, frames, seed), "player " + std::to_string(i % names), seed});
  }
  return out;
}

Stream::Stream(int port, std::vector<Sent> runs, int clients)
    : port_(port), runs_(std::move(runs)) {
  for (int i = 0; i < clients; ++i)
    threads_.emplace_back([this] { client(); });
}

void Stream::stop() {
  stopping_ = true;
  for (std::thread& t : threads_)
    t.join();
  // With the list empty, the destructor's stop() after an explicit one has no thread to join a
  // second time.
  threads_.clear();
}

void Stream::client() {
  for (int i; !stopping_ && (i = next_++) < static_cast<int>(runs_.size());) {
    ++busy_;
    const Sent& run = runs_[static_cast<std::size_t>(i)];
    // Each run, until it is stored or refused for good (or the stream stops).
    for (int status = 503; (status == 503 || status == 0) && !stopping_;) {
      httplib::Client c("127.0.0.1", port_);
      c.set_connection_timeout(2, 0);
      c.set_read_timeout(10, 0);
      // The key is the name's own, so one player's runs are all taken.
      nlohmann::json body = submission(ripe_token(run.seed), run.code, run.name);
      body["key"] = "key of " + run.name + " for the tests";
      const auto r = c.Post("/api/runs", body.dump(), "application/json");
      status = r ? r->status : 0;
      std::lock_guard lock(mutex_);
      ++statuses_[status];
      if (status == 201) {
        const auto j = nlohmann::json::parse(r->body);
        if (!acknowledged_.emplace(j["id"].get<std::int64_t>(), run).second)
          ++twice_;
      }
      if (status == 503 || status == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    --busy_;
  }
}

std::map<std::int64_t, Sent> Stream::acknowledged() {
  std::lock_guard lock(mutex_);
  return acknowledged_;
}

int Stream::count(int status) {
  std::lock_guard lock(mutex_);
  return statuses_[status];
}

}  // namespace board_test
