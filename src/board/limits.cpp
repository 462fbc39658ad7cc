/*
 * Limits load in two ways: RateLimiter refills an address's tokens by the time passed since its
 * last request, and WorkQueue hands jobs to a fixed set of threads, refusing one when too many
 * wait. Each guards its state with its own mutex, and jobs run outside it.
 */
#include "board/limits.hpp"

#include <algorithm>
#include <cmath>

namespace board {

bool RateLimiter::allow(const std::string& address, int& retry_after) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // Addresses not heard from in a while start afresh; the table never grows without end.
  if (buckets_.size() > 10'000) {
    std::erase_if(buckets_,
                  [&](const auto& kv) { return now - kv.second.at > std::chrono::seconds(60); });
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    const double seconds = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(burst_, b.tokens + seconds * rate_);
    b.at = now;
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // With rate_ 0.5 and 0.25 tokens left, (1 - 0.25) / 0.5 = 1.5 rounds up to 2 seconds.
  retry_after = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate_)));
  return false;
}

WorkQueue::WorkQueue(int workers, int capacity) : capacity_(static_cast<std::size_t>(capacity)) {
  for (int i = 0; i < workers; ++i)
    threads_.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_)
    t.join();
}

bool WorkQueue::push(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= capacity_)
      return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void WorkQueue::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Waking to an empty queue means stopping_; queued jobs are run first, so the futures
      // try_run() gave out are all fulfilled.
      if (jobs_.empty())
        return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace board
