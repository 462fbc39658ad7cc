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

int RefreshLock::queued(const std::vector<Present>& probe) {
  int n = 0;
  while (n < kMaxQueued && static_cast<std::size_t>(n) < probe.size() &&
         probe[static_cast<std::size_t>(n)].returned_ns -
                 probe[static_cast<std::size_t>(n)].asked_ns <
             kQueuedNs)
    ++n;
  return n;
}

void RefreshLock::measure(const std::vector<Present>& all) {
  const std::vector<Present> probe(all.begin() + queued(all), all.end());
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
  const auto refreshes_in = [guess](double gap) {
    const double n = guess > 0.0 ? std::round(gap / guess) : 0.0;
    return n >= 1.0 && std::abs(gap - n * guess) <= guess / 4.0 ? n : 0.0;
  };
  const auto blocked = [&probe](std::size_t i) {
    return static_cast<double>(probe[i].returned_ns - probe[i].asked_ns);
  };
  double sum = 0.0, refreshes = 0.0;
  std::size_t fitting = 0;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const double n = refreshes_in(gaps[i]);
    if (n > 0.0 && blocked(i + 1) >= guess / 2.0) {
      sum += gaps[i];
      refreshes += n;
      ++fitting;
    } else if (i + 1 < gaps.size() && refreshes_in(gaps[i + 1]) == 0.0) {
      // One present woken late, its interval too long and the next one short by as much:
      // together they are whole refreshes.
      const double both = refreshes_in(gaps[i] + gaps[i + 1]);
      if (both > 0.0 && blocked(i + 1) >= guess / 2.0 &&
          blocked(i + 2) >= static_cast<double>(kQueuedNs)) {
        sum += gaps[i] + gaps[i + 1];
        refreshes += both;
        fitting += 2;
        ++i;
      }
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
  // Only a present that waited returned just after a blank; one that found room in the swap
  // chain's queue returned at once, at no time in particular.
  const bool waited = p.returned_ns - p.asked_ns >= kQueuedNs;
  if (have_waited_ && waits_ && waited) {
    const double d = static_cast<double>(p.returned_ns - last_waited_);
    const double n = std::round(d / period_ns_);
    if (n >= 1.0 && n <= 8.0 && std::abs(d - n * period_ns_) <= kIntervalSlack * period_ns_)
      add_interval(d, n);
  }
  if (waited) {
    last_waited_ = p.returned_ns;
    have_waited_ = true;
  }
  if (stepping_ && p.asked_ns >= step_start_) {
    ++step_presents_;
    if (step_presents_ == 1) {
      ready_ns_ = p.asked_ns - step_start_;
      // A step the display paces starts just after a blank; its picture is due at the next one.
      // It missed that blank when the present returned a refresh late and was asked for late
      // enough to miss it: one asked early that returned late was only woken late.
      if (by_display_ && have_ref_ && waits_)
        late_ = static_cast<double>(p.returned_ns - ref_) > 1.5 * period_ns_ &&
                static_cast<double>(p.asked_ns - ref_) > 0.5 * period_ns_;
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
