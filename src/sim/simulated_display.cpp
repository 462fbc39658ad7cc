#include "sim/simulated_display.hpp"

#include <cmath>

namespace sim {

namespace {

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

double unit(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);  // 2^53
}

}  // namespace

SimulatedDisplay::SimulatedDisplay(const Settings& settings)
    : settings_(settings), period_ns_(1e9 / settings.hz), random_state_(settings.seed) {}

double SimulatedDisplay::uniform() {
  random_state_ = splitmix(random_state_);
  return unit(random_state_);
}

std::int64_t SimulatedDisplay::blank(std::int64_t i) const {
  // Each blank's own offset, the same however often it is asked for.
  const double jitter =
      (2.0 * unit(splitmix(settings_.seed ^ static_cast<std::uint64_t>(i) * 0x2545f491ULL)) - 1.0) *
      static_cast<double>(settings_.blank_jitter_ns);
  return static_cast<std::int64_t>(std::llround(static_cast<double>(i) * period_ns_ + jitter));
}

std::int64_t SimulatedDisplay::next_blank_after(std::int64_t t) const {
  auto i = static_cast<std::int64_t>(std::floor(static_cast<double>(t) / period_ns_)) - 1;
  while (blank(i) <= t)
    ++i;
  return blank(i);
}

void SimulatedDisplay::sleep_until(std::int64_t deadline_ns) {
  if (deadline_ns > now_)
    now_ = deadline_ns;
  now_ += static_cast<std::int64_t>(uniform() * static_cast<double>(settings_.oversleep_ns));
}

bool SimulatedDisplay::present(std::uint64_t frame) {
  if (hidden_)
    return false;
  const std::int64_t asked = now_;
  std::int64_t from = asked;
  if (settings_.vsync) {
    from = next_blank_after(asked);
    now_ = from + settings_.wake_ns +
           static_cast<std::int64_t>(uniform() * static_cast<double>(settings_.wake_jitter_ns));
  } else {
    now_ = asked + settings_.wake_ns;
  }
  shown_.push_back({from, frame});
  presents_.push_back({asked, now_});
  on_screen_ = frame;
  return true;
}

bool SimulatedDisplay::present_again() {
  return present(on_screen_);
}

void SimulatedDisplay::take_presents(std::vector<engine::Present>& out) {
  out.clear();
  out.swap(presents_);
}

std::vector<std::uint64_t> SimulatedDisplay::frames_at_blanks() const {
  std::vector<std::uint64_t> out;
  if (shown_.empty())
    return out;
  std::size_t next = 0;
  std::uint64_t frame = 0;
  auto i =
      static_cast<std::int64_t>(std::floor(static_cast<double>(shown_[0].from_ns) / period_ns_)) -
      1;
  while (blank(i) < shown_[0].from_ns)
    ++i;
  for (; blank(i) <= now_; ++i) {
    while (next < shown_.size() && shown_[next].from_ns <= blank(i))
      frame = shown_[next++].frame;
    out.push_back(frame);
  }
  return out;
}

}  // namespace sim
