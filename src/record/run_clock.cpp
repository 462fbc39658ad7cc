/*
 * Finds the controller's "time" fields, keeps the longest value read from live controllers, and
 * gives it out when the run ends. frame_ended does the lookup first, since read_times goes through
 * the fields it stored.
 */
#include "record/run_clock.hpp"

#include <algorithm>

#include "content/names.hpp"
#include "engine/engine.hpp"

namespace app {

void RunClock::read_times(std::span<const engine::Instance* const> controllers) {
  for (const auto get : time_) {
    for (const engine::Instance* i : controllers) {
      if (!i->destroyed) {
        seconds_ = std::max(seconds_, get(*i));
        running_ = true;
      }
    }
  }
}

// The controller's "time" is looked up by name once for a table, not at every frame.
void RunClock::look_up_time(const engine::ObjectTable& table) {
  table_ = &table;
  time_.clear();
  for (const engine::VarField& f : table[static_cast<std::size_t>(content::obj_control)].vars)
    if (f.name == "time")
      time_.push_back(f.get);
  // Null for no field or for several, which sends frame_ended through read_times instead of its
  // short path.
  only_time_ = time_.size() == 1 ? time_[0] : nullptr;
}

double RunClock::take_ended() {
  const double ended = seconds_;
  seconds_ = 0;
  running_ = false;
  return ended;
}

std::optional<double> RunClock::unfinished() const {
  if (!running_)
    return std::nullopt;
  return seconds_;
}

}  // namespace app
