#pragma once
// A display that is only numbers, for measuring display-paced steps on machines without one: its
// vertical blank comes every 1/hz seconds on a simulated clock, a little early or late; a present
// waits for the next blank (or, without vsync, shows at once) and returns a little after it; a
// sleep oversleeps a little. It keeps which frame was on screen at every blank.
//
// What real displays add, each off by default: a swap chain that queues pictures (a present
// returns at once while the queue has room, and each blank shows the oldest queued picture, as
// drivers and compositors do); blanks that start anywhere in a period against the game's clock
// and whose rate wanders slowly; and a machine that is sometimes late (a sleep, a wait or a
// frame's work ending milliseconds after it should, as a busy machine's sleeps do at the p99).

#include <cstdint>
#include <deque>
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
    // Pictures the swap chain queues, 1 to 3: a present returns `wake_ns` after it is asked for
    // while the queue has room, otherwise that long after the blank that frees a slot. 0: a
    // present returns only after the blank that shows its own picture.
    int queue = 0;
    double phase = 0.0;  // blank 0 comes this share of a period after time 0
    // The display's rate against the game's clock wanders this far (parts a million) either way,
    // once over `drift_period_s`: its phase drifts to and fro.
    double drift_ppm = 0.0;
    double drift_period_s = 60.0;
    // This share of sleeps, of waits in a present and of frames' work ends late, by `late_ns`
    // to three times that.
    double late_share = 0.0;
    std::int64_t late_ns = 2'000'000;
  };
  explicit SimulatedDisplay(const Settings& settings);

  std::int64_t now_ns() override { return now_; }
  void sleep_until(std::int64_t deadline_ns) override;
  bool present_again() override;
  void take_presents(std::vector<engine::Present>& out) override;
  void wait_for_blank(bool on) override;

  // The frame's work: time passes.
  void work(std::int64_t ns);
  // Presents frame `frame` (counted from 1), a new picture; false when hidden.
  bool present(std::uint64_t frame);
  // Nothing can be shown (a minimised window): presents fail.
  void set_hidden(bool hidden) { hidden_ = hidden; }

  // For each blank from the first picture shown to now, the frame on screen (0 before any).
  std::vector<std::uint64_t> frames_at_blanks() const;
  // The time of blank `i` (blank 0 comes at the phase).
  std::int64_t blank(std::int64_t i) const;
  // A value in [0, 1) drawn from the display's own sequence (for the work of a frame).
  double uniform();
  // Pictures waiting in the swap chain.
  std::size_t queued() const { return queue_.size(); }

 private:
  struct Shown {
    std::int64_t from_ns;
    std::uint64_t frame;
  };
  // The index of the first blank after `t`.
  std::int64_t first_blank_after(std::int64_t t) const;
  // The swap chain's blanks up to and including time `t`: each shows the oldest queued picture.
  void show_queued_until(std::int64_t t);
  // Milliseconds late, now and then (0 unless `late_share`).
  std::int64_t late();

  Settings settings_;
  double period_ns_;
  double wander_ns_;  // how far the drift moves the blanks, either way
  std::int64_t now_ = 1'000'000;
  std::uint64_t random_state_;
  std::uint64_t late_state_;
  bool hidden_ = false;
  std::uint64_t last_ = 0;  // the picture presented last
  std::vector<Shown> shown_;
  std::vector<engine::Present> presents_;
  std::deque<std::uint64_t> queue_;
  std::int64_t next_blank_ = 0;  // the swap chain's next blank not yet come
};

}  // namespace sim
