#pragma once
// A display that is only numbers, for measuring display-paced steps on machines without one: its
// vertical blank comes every 1/hz seconds on a simulated clock, a little early or late; a present
// waits for the next blank (or, without vsync, shows at once) and returns a little after it; a
// sleep oversleeps a little. It keeps which frame was on screen at every blank.

#include <cstdint>
#include <vector>

#include "engine/platform.hpp"

namespace sim {

class SimulatedDisplay final : public engine::Clock, public engine::Vsync {
 public:
  struct Settings {
    double hz = 60.0;
    bool vsync = true;                      // presents wait for the blank
    std::int64_t blank_jitter_ns = 20'000;  // each blank up to this early or late
    std::int64_t wake_ns = 30'000;          // a present returns this long after its blank...
    std::int64_t wake_jitter_ns = 200'000;  // ...plus up to this much more
    std::int64_t oversleep_ns = 20'000;     // a sleep ends up to this late
    std::uint64_t seed = 1;
  };
  explicit SimulatedDisplay(const Settings& settings);

  std::int64_t now_ns() override { return now_; }
  void sleep_until(std::int64_t deadline_ns) override;
  bool present_again() override;
  void take_presents(std::vector<engine::Present>& out) override;
  void wait_for_blank(bool on) override { settings_.vsync = on; }

  // The frame's work: time passes.
  void work(std::int64_t ns) { now_ += ns; }
  // Presents frame `frame` (counted from 1), a new picture; false when hidden.
  bool present(std::uint64_t frame);
  // Nothing can be shown (a minimised window): presents fail.
  void set_hidden(bool hidden) { hidden_ = hidden; }

  // For each blank from the first present to now, the frame on screen (0 before any).
  std::vector<std::uint64_t> frames_at_blanks() const;
  // The time of blank `i` (blank 0 comes at time 0).
  std::int64_t blank(std::int64_t i) const;
  // A value in [0, 1) drawn from the display's own sequence (for the work of a frame).
  double uniform();

 private:
  struct Shown {
    std::int64_t from_ns;
    std::uint64_t frame;
  };
  // The first blank after `t`.
  std::int64_t next_blank_after(std::int64_t t) const;

  Settings settings_;
  double period_ns_;
  std::int64_t now_ = 1'000'000;
  std::uint64_t random_state_;
  bool hidden_ = false;
  std::uint64_t on_screen_ = 0;
  std::vector<Shown> shown_;
  std::vector<engine::Present> presents_;
};

}  // namespace sim
