#include "engine/pacing.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// The refresh is measured on the window's first picture for at most this long before the first
// frame, and again during a wait at least this long (the freeze after a touch), ending a little
// before that wait does.
constexpr std::int64_t kFirstProbeNs = 500'000'000;
constexpr std::int64_t kProbeWaitNs = 250'000'000;
constexpr std::int64_t kProbeMarginNs = 50'000'000;

}  // namespace

int pacing_rate(double speed) {
  if (!(speed >= 1.0))
    return 1;  // also NaN
  if (speed > 1e6)
    return 1000000;
  return static_cast<int>(std::floor(speed));
}

void Pacer::set_rate(int rate) {
  rate_ = rate;
  period_ = kSecond / rate;
  period_rest_ = kSecond % rate;
  remainder_ = 0;
}

std::int64_t Pacer::start(Clock& clock, int rate) {
  started_ = true;
  set_rate(std::max(rate, 1));
  last_start_ = clock.now_ns();
  return last_start_;
}

std::int64_t Pacer::wait_for_clock(Clock& clock, int rate) {
  if (rate < 1)
    rate = 1;
  if (rate != rate_)
    set_rate(rate);
  std::int64_t period = period_;
  remainder_ += period_rest_;
  if (remainder_ >= rate) {
    remainder_ -= rate;
    ++period;
  }
  const std::int64_t deadline = last_start_ + period;
  const std::int64_t now = clock.now_ns();
  if (now >= deadline) {
    // Late (or exactly on time): start now and measure the next period from here.
    last_start_ = now;
    if (now > deadline)
      remainder_ = 0;
    return now;
  }
  clock.sleep_until(deadline);
  last_start_ = deadline;
  return deadline;
}

std::int64_t Pacer::wait(Clock& clock, Vsync& vsync, int rate) {
  rate = std::max(rate, 1);
  take_presents(vsync);
  if (!started_) {
    probe(clock, vsync, clock.now_ns() + kFirstProbeNs);
    const std::int64_t t = start(clock, rate);
    lock_.step_began(t, false);
    return t;
  }
  const int k = lock_.pace(rate);
  if (lock_.holds_back() && !stopped_waiting_) {
    vsync.wait_for_blank(false);
    stopped_waiting_ = true;
  }
  if (k > 0) {
    // Show the previous frame's picture until it has been shown k times; the frame then begins
    // just after a blank. A frame that was late has already been shown longer: nothing is
    // skipped to catch up.
    bool shown = true;
    for (int n = lock_.presents_this_step(); n < k && shown; ++n)
      shown = vsync.present_again();
    take_presents(vsync);
    const std::int64_t now = clock.now_ns();
    const std::int64_t since = now - last_start_;
    const bool waited =
        last_present_.returned_ns - last_present_.asked_ns >= RefreshLock::kQueuedNs;
    const bool early = since < kSecond / rate * 3 / 4;
    // Coming from the clock, whose steps leave the queue short of pictures.
    if (!lock_.step_by_display())
      refill_ = RefreshLock::kMaxQueued;
    if (!shown) {
      lock_.unlock();
    } else if (early && !waited && refill_ == 0) {
      // The presents came back too soon to have waited for a blank: never run fast on them. (A
      // step that began late is followed by a short one, but its present waited.)
      lock_.lost_blank();
    } else {
      if (waited) {
        refill_ = 0;  // the swap chain's queue is full again
      } else if (early) {
        --refill_;
      } else {
        // A step late by whole refreshes while its present found room: the queue ran down by as
        // many pictures, and as many steps may begin at once to fill it again, each shown once.
        const double missed =
            std::round(static_cast<double>(since - kSecond / rate) / lock_.period_ns());
        if (missed >= 1.0)
          refill_ = std::min(RefreshLock::kMaxQueued, refill_ + static_cast<int>(missed));
      }
      last_start_ = now;
      set_rate(rate);
      lock_.step_began(now, true);
      return now;
    }
  } else if (lock_.wants_probe()) {
    // A long wait shows a still picture (the freeze after a touch): measure the refresh on it.
    const std::int64_t deadline = last_start_ + kSecond / rate;
    if (deadline - clock.now_ns() >= kProbeWaitNs)
      probe(clock, vsync, deadline - kProbeMarginNs);
  }
  refill_ = 0;
  const std::int64_t t = wait_for_clock(clock, rate);
  lock_.step_began(t, false);
  return t;
}

void Pacer::take_presents(Vsync& vsync) {
  vsync.take_presents(presents_);
  for (const Present& p : presents_)
    lock_.presented(p);
  if (!presents_.empty())
    last_present_ = presents_.back();
}

void Pacer::probe(Clock& clock, Vsync& vsync, std::int64_t until) {
  std::vector<Present> probe;
  std::int64_t longest = 0;
  // Those that return at once fill the swap chain's queue and are not counted.
  while (probe.size() <
         static_cast<std::size_t>(RefreshLock::kProbePresents + RefreshLock::queued(probe))) {
    const std::int64_t before = clock.now_ns();
    if (before + longest >= until || !vsync.present_again())
      break;
    take_presents(vsync);
    probe.insert(probe.end(), presents_.begin(), presents_.end());
    longest = std::max(longest, clock.now_ns() - before);
  }
  lock_.measure(probe);
}

void AnimationPacer::animation_frame(std::int64_t now_ns) {
  in_frame_ = true;
  now_ = now_ns;
  ran_ = 0;
  if (have_previous_) {
    // How late a frame may be is judged by the intervals before this one, which may be a gap.
    if (!intervals_.empty())
      longest_ns_ = *std::max_element(intervals_.begin(), intervals_.end());
    intervals_.push_back(now_ns - previous_begin_);
    if (intervals_.size() > kIntervals)
      intervals_.erase(intervals_.begin());
    std::vector<std::int64_t> sorted = intervals_;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    interval_ns_ = sorted[sorted.size() / 2];
    if (follow_display_) {
      // The previous animation frame's picture was shown at the blank this one began after.
      const Present p{previous_end_, now_ns};
      lock_.presented(p);
      if (lock_.wants_probe()) {
        probe_.push_back(p);
        if (probe_.size() >= static_cast<std::size_t>(RefreshLock::kProbePresents)) {
          lock_.measure(probe_);
          probe_.clear();
        }
      }
    }
  }
  have_previous_ = true;
  previous_begin_ = now_ns;
  previous_end_ = now_ns;
}

void AnimationPacer::animation_frame_done(std::int64_t end_ns) {
  previous_end_ = end_ns;
  in_frame_ = false;
}

bool AnimationPacer::frame_due(int rate) {
  if (!in_frame_)
    return false;
  rate = std::max(rate, 1);
  if (!started_) {
    started_ = true;
    rate_ = rate;
    remainder_ = 0;
    last_start_ = now_;
    ran_ = 1;
    lock_.step_began(now_, false);
    return true;
  }
  if (ran_ >= most_)
    return false;
  if (rate != rate_) {
    rate_ = rate;
    remainder_ = 0;
    step_k_ = -1;
  }

  if (follow_display_) {
    if (step_k_ < 0)
      step_k_ = lock_.pace(rate);
    if (step_k_ > 0) {
      // One frame per k refreshes, at the animation frame after the k-th showing of the
      // previous picture.
      if (ran_ > 0 || lock_.presents_this_step() < step_k_)
        return false;
      if (now_ - last_start_ >= kSecond / rate * 3 / 4) {
        last_start_ = now_;
        remainder_ = 0;
        ++ran_;
        step_k_ = -1;
        lock_.step_began(now_, true);
        return true;
      }
      // Animation frames that come too soon for the refresh measured: never run fast on them.
      lock_.lost_blank();
      step_k_ = 0;
    }
  }

  std::int64_t period = kSecond / rate;
  std::int64_t remainder = remainder_ + kSecond % rate;
  if (remainder >= rate) {
    remainder -= rate;
    ++period;
  }
  const std::int64_t deadline = last_start_ + period;
  const std::int64_t interval = std::min(interval_ns_, kLongestAnimationFrameNs);
  const std::int64_t slack = std::min(interval, period) / 2;
  if (deadline > now_ + slack)
    return false;
  if (now_ - deadline > std::min(longest_ns_, kLongestAnimationFrameNs) + slack) {
    // Later than an animation frame could explain: this frame runs now and the count starts
    // afresh from it.
    last_start_ = now_;
    remainder_ = 0;
    ++late_starts_;
  } else {
    last_start_ = deadline;
    remainder_ = remainder;
  }
  ++ran_;
  step_k_ = -1;
  lock_.step_began(now_, false);
  return true;
}

}  // namespace engine
