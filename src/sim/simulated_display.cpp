/*
 * A simulated clock, now_, moves only when work, a sleep or a present adds to it, and blank times
 * are computed from their index rather than stored. With a queue, present puts pictures in queue_
 * and show_queued_until moves them to shown_ as their blanks pass; otherwise present writes shown_
 * directly. frames_at_blanks replays shown_ against the blanks, so its entries must stay in time
 * order.
 */
#include "sim/simulated_display.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Keeps the top 53 bits, which a double holds exactly, so the result stays below 1.
double unit(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);  // 2^53
}

}  // namespace

SimulatedDisplay::SimulatedDisplay(const Settings& settings)
    : settings_(settings),
      period_ns_(1e9 / settings.hz),
      // A rate off by ppm over a sine of period T moves the phase by ppm * T / (2 pi).
      wander_ns_(settings.drift_ppm * 1e-6 * settings.drift_period_s * 1e9 /
                 (2.0 * std::numbers::pi)),
      random_state_(settings.seed),
      late_state_(splitmix(settings.seed ^ 0x6c617465ULL)) {
  settings_.queue = std::clamp(settings_.queue, 0, 3);
  next_blank_ = first_blank_after(now_);
}

double SimulatedDisplay::uniform() {
  random_state_ = splitmix(random_state_);
  return unit(random_state_);
}

std::int64_t SimulatedDisplay::late() {
  // Lateness draws from its own state, so turning it on leaves the values of uniform() unchanged.
  if (settings_.late_share <= 0.0)
    return 0;
  late_state_ = splitmix(late_state_);
  if (unit(late_state_) >= settings_.late_share)
    return 0;
  late_state_ = splitmix(late_state_);
  return static_cast<std::int64_t>(static_cast<double>(settings_.late_ns) *
                                   (1.0 + 2.0 * unit(late_state_)));
}

std::int64_t SimulatedDisplay::blank(std::int64_t i) const {
  // Each blank's own offset, the same however often it is asked for.
  const double jitter =
      (2.0 * unit(splitmix(settings_.seed ^ static_cast<std::uint64_t>(i) * 0x2545f491ULL)) - 1.0) *
      static_cast<double>(settings_.blank_jitter_ns);
  double t = static_cast<double>(i) * period_ns_;
  if (settings_.phase != 0.0)
    t += settings_.phase * period_ns_;
  // 100 ppm over 60 s gives a wander of about 955,000 ns. The test also avoids dividing by a zero
  // drift period, which makes the wander zero.
  if (wander_ns_ != 0.0)
    t += wander_ns_ * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) * period_ns_ /
                               (settings_.drift_period_s * 1e9));
  return static_cast<std::int64_t>(std::llround(t + jitter));
}

std::int64_t SimulatedDisplay::first_blank_after(std::int64_t t) const {
  // Far enough back for the phase and the drift; the blanks only ever move forward.
  auto i = static_cast<std::int64_t>(std::floor(static_cast<double>(t) / period_ns_)) - 2 -
           static_cast<std::int64_t>(std::ceil(std::abs(wander_ns_) / period_ns_));
  // Strictly after: a blank exactly at t is passed over. At 60 Hz with the defaults, t = 1,000,000
  // starts at i = -2 and ends at 1.
  while (blank(i) <= t)
    ++i;
  return i;
}

void SimulatedDisplay::show_queued_until(std::int64_t t) {
  // Blanks that find the queue empty are used up too, so a picture queued later cannot show at a
  // past blank.
  for (std::int64_t b = blank(next_blank_); b <= t; b = blank(++next_blank_)) {
    if (!queue_.empty()) {
      shown_.push_back({b, queue_.front()});
      queue_.pop_front();
    }
  }
}

void SimulatedDisplay::work(std::int64_t ns) {
  now_ += ns + late();
}

void SimulatedDisplay::sleep_until(std::int64_t deadline_ns) {
  if (deadline_ns > now_)
    now_ = deadline_ns;
  // Added even when the deadline has already passed.
  now_ += static_cast<std::int64_t>(uniform() * static_cast<double>(settings_.oversleep_ns));
  now_ += late();
}

void SimulatedDisplay::wait_for_blank(bool on) {
  if (!on && settings_.queue > 0) {
    // What is queued still shows at its blanks; later pictures show at once.
    show_queued_until(now_);
  }
  settings_.vsync = on;
}

bool SimulatedDisplay::present(std::uint64_t frame) {
  if (hidden_)
    return false;
  const std::int64_t asked = now_;
  std::int64_t from = asked;
  if (settings_.vsync && settings_.queue > 0) {
    show_queued_until(asked);
    if (queue_.size() >= static_cast<std::size_t>(settings_.queue)) {
      // Full: the present waits for the blank that takes the oldest picture out.
      const std::int64_t b = blank(next_blank_);
      // Takes out one picture: with queue = 2 and frames 5 and 6 waiting, 5 shows at b, and 6 and
      // 7 are then queued.
      show_queued_until(b);
      now_ = b + settings_.wake_ns +
             static_cast<std::int64_t>(uniform() * static_cast<double>(settings_.wake_jitter_ns)) +
             late();
    } else {
      now_ = asked + settings_.wake_ns;
    }
    queue_.push_back(frame);
  } else if (settings_.vsync) {
    from = blank(first_blank_after(asked));
    now_ = from + settings_.wake_ns +
           static_cast<std::int64_t>(uniform() * static_cast<double>(settings_.wake_jitter_ns)) +
           late();
    shown_.push_back({from, frame});
  } else {
    if (settings_.queue > 0) {
      show_queued_until(asked);
      // Pictures not yet due are dropped, or an older one would appear after this one.
      queue_.clear();
    }
    now_ = asked + settings_.wake_ns;
    shown_.push_back({from, frame});
  }
  presents_.push_back({asked, now_});
  last_ = frame;
  return true;
}

bool SimulatedDisplay::present_again() {
  return present(last_);
}

void SimulatedDisplay::take_presents(std::vector<engine::Present>& out) {
  // The caller's emptied vector becomes the next buffer, so each present is handed over once.
  out.clear();
  out.swap(presents_);
}

std::vector<std::uint64_t> SimulatedDisplay::frames_at_blanks() const {
  // The pictures still queued show at the blanks up to now as well.
  std::vector<Shown> shown = shown_;
  std::deque<std::uint64_t> queue = queue_;
  for (std::int64_t i = next_blank_; !queue.empty() && blank(i) <= now_; ++i) {
    shown.push_back({blank(i), queue.front()});
    queue.pop_front();
  }
  std::vector<std::uint64_t> out;
  if (shown.empty())
    return out;
  std::size_t next = 0;
  std::uint64_t frame = 0;
  // The minus 1 lets a picture shown exactly at a blank count from that blank.
  for (std::int64_t i = first_blank_after(shown[0].from_ns - 1); blank(i) <= now_; ++i) {
    // Of several pictures shown between two blanks only the last is reported; with no new one, the
    // previous frame repeats.
    while (next < shown.size() && shown[next].from_ns <= blank(i))
      frame = shown[next++].frame;
    out.push_back(frame);
  }
  return out;
}

}  // namespace sim
