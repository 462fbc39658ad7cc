#pragma once
// What keeps one client, or many, from taking the board down: a rate for each address, and a
// bounded queue of re-plays with a worker for each core.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace board {

// A token bucket per address: `burst` requests at once, then `rate` a second.
class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
  // True when a request from `address` may go on now; else the seconds to wait in `retry_after`.
  bool allow(const std::string& address, int& retry_after);

 private:
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point at;
  };
  double rate_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// Jobs run by `workers` threads; at most `capacity` wait for one.
class WorkQueue {
 public:
  WorkQueue(int workers, int capacity);
  ~WorkQueue();
  // The job's future, or nothing when the queue is full.
  template <typename T>
  std::optional<std::future<T>> try_run(std::function<T()> job) {
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
    std::future<T> f = task->get_future();
    if (!push([task] { (*task)(); }))
      return std::nullopt;
    return f;
  }

 private:
  bool push(std::function<void()> job);
  void work();

  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace board
