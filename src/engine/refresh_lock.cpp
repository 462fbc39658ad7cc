#include "engine/refresh_lock.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Refresh periods a probe may find: 10 to 500 Hz. Presents that return faster did not wait.
constexpr double kShortestPeriodNs = 2'000'000.0;
constexpr double kLongestPeriodNs = 100'000'000.0;
// How far from a whole number of refreshes an interval may be and still count.
constexpr double kIntervalSlack = 0.125;
// The long-baseline estimate forgets about this many refreshes back (some 17 s at 60 Hz).
constexpr double kKeep = 1.0 - 1.0 / 1024.0;

}  // namespace

void RefreshLock::measure(const std::vector<Present>& probe) {
  if (probe.size() < 4)
    return;  // too few to tell; a later probe tries again
  std::vector<double> gaps;
  for (std::size_t i = 1; i < probe.size(); ++i)
    gaps.push_back(static_cast<double>(probe[i].returned_ns - probe[i - 1].returned_ns));
  // The smallest interval that most others are whole multiples of; a probe interrupted once
  // (the process descheduled) still measures.
  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  const double guess = sorted[sorted.size() / 2];
  double sum = 0.0, refreshes = 0.0;
  std::size_t fitting = 0;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const double n = guess > 0.0 ? std::round(gaps[i] / guess) : 0.0;
    const double blocked = static_cast<double>(probe[i + 1].returned_ns - probe[i + 1].asked_ns);
    if (n >= 1.0 && std::abs(gaps[i] - n * guess) <= guess / 4.0 && blocked >= guess / 2.0) {
      sum += gaps[i];
      refreshes += n;
      ++fitting;
    }
  }
  const double period = refreshes > 0.0 ? sum / refreshes : 0.0;
  waits_ =
      fitting * 4 >= gaps.size() * 3 && period >= kShortestPeriodNs && period <= kLongestPeriodNs;
  if (!waits_) {
    locked_ = false;
    return;
  }
  period_ns_ = period;
  sum_ns_ = sum;
  sum_refreshes_ = refreshes;
  locked_ = clean_ >= kRelockSteps;
}

void RefreshLock::add_interval(double d_ns, double refreshes) {
  sum_ns_ = sum_ns_ * kKeep + d_ns;
  sum_refreshes_ = sum_refreshes_ * kKeep + refreshes;
  period_ns_ = sum_ns_ / sum_refreshes_;
}

void RefreshLock::presented(const Present& p) {
  if (have_last_ && waits_) {
    const double d = static_cast<double>(p.returned_ns - last_return_);
    const double n = std::round(d / period_ns_);
    if (n >= 1.0 && n <= 8.0 && std::abs(d - n * period_ns_) <= kIntervalSlack * period_ns_)
      add_interval(d, n);
  }
  if (stepping_ && p.asked_ns >= step_start_) {
    ++step_presents_;
    if (step_presents_ == 1) {
      ready_ns_ = p.asked_ns - step_start_;
      // A step the display paces starts just after a blank; its picture is due at the next one.
      if (by_display_ && have_ref_ && waits_)
        late_ = static_cast<double>(p.returned_ns - ref_) > 1.5 * period_ns_;
    }
  }
  last_return_ = p.returned_ns;
  have_last_ = true;
}

void RefreshLock::step_began(std::int64_t t_ns, bool by_display) {
  if (stepping_) {
    if (by_display_ && late_) {
      if (since_miss_ < kMissWindow)
        unlock();
      since_miss_ = 0;
    } else if (since_miss_ < kMissWindow) {
      ++since_miss_;
    }
    // Ready well inside a refresh; before a refresh was measured, any step that was shown.
    const bool ready = step_presents_ > 0 && !late_ &&
                       (period_ns_ <= 0.0 || static_cast<double>(ready_ns_) <= 0.75 * period_ns_);
    clean_ = ready ? clean_ + 1 : 0;
    if (!locked_ && waits_ && clean_ >= kRelockSteps)
      locked_ = true;
  }
  stepping_ = true;
  step_start_ = t_ns;
  by_display_ = by_display;
  have_ref_ = have_last_;
  ref_ = last_return_;
  step_presents_ = 0;
  ready_ns_ = 0;
  late_ = false;
}

int RefreshLock::pace(int rate) {
  int k = 0;
  if (waits_ && period_ns_ > 0.0 && rate >= 1) {
    const double display_hz = 1e9 / period_ns_;
    const double multiple = std::round(display_hz / rate);
    if (locked_ && multiple >= 1.0 && multiple <= kMaxRefreshesPerStep) {
      const double off = std::abs(display_hz - multiple * rate) / (multiple * rate);
      if (off <= (paced_rate_ == rate ? kKeepTolerance : kLockTolerance))
        k = static_cast<int>(multiple);
    }
    if (k == 0 && display_hz < rate * (1.0 - kLockTolerance)) {
      held_back_ = true;
      waits_ = false;
      unlock();
    }
  }
  paced_rate_ = k > 0 ? rate : 0;
  return k;
}

void RefreshLock::lost_blank() {
  waits_ = false;
  unlock();
}

void RefreshLock::unlock() {
  locked_ = false;
  clean_ = 0;
}

}  // namespace engine
