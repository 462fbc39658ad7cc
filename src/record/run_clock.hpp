#pragma once
// The run's clock: the time of each run of a game, as the controller counts it.

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "content/names.hpp"
#include "engine/engine.hpp"
#include "engine/inlining.hpp"
#include "engine/object_table.hpp"

namespace app {

// The runs of a game as its frames end: a run ends with a restart (after a touch, or R) and when
// the game ends; its time is the longest the controller counted in it, the time the HUD showed
// last.
class RunClock {
 public:
  // Called as each frame ends: the time of the run that ended in it, if one did. (Inline: the
  // frame's end is where it runs.)
  std::optional<double> frame_ended(const engine::Engine& e) {
    if (table_ != &e.table())
      look_up_time(e.table());
    const auto controllers = e.instances_of(content::obj_control);
    if (only_time_ != nullptr && controllers.size() == 1) {
      // The game's case, one field and one controller, without the loops' registers.
      if (!controllers[0]->destroyed) {
        seconds_ = std::max(seconds_, only_time_(*controllers[0]));
        running_ = true;
      }
    } else {
      read_times(controllers);
    }
    if (e.change() == engine::Change::none || !running_)
      return std::nullopt;
    return take_ended();
  }
  // The time of the run still in progress when the game stopped without ending it (--frames,
  // a signal), if it had begun.
  std::optional<double> unfinished() const;

 private:
  DRIFTMARK_NOINLINE void look_up_time(const engine::ObjectTable& table);
  DRIFTMARK_NOINLINE void read_times(std::span<const engine::Instance* const> controllers);
  DRIFTMARK_NOINLINE double take_ended();

  double seconds_ = 0;
  bool running_ = false;
  // The controller's "time" fields in the object table last seen.
  const engine::ObjectTable* table_ = nullptr;
  std::vector<double (*)(const engine::Instance&)> time_;
  double (*only_time_)(const engine::Instance&) = nullptr;  // time_'s one field, when it has one
};

}  // namespace app
