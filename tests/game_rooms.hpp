#pragma once
// Small rooms and a frame-end probe shared by the player, line, failure and pickup tests.

#include <functional>
#include <vector>

#include "game/objects.hpp"
#include "hazards/lines.hpp"
#include "player/player.hpp"
#include "run/control.hpp"
#include "sim/harness.hpp"

namespace game_rooms {

// The game's own fractions, as the handlers write them.
inline constexpr double kDrain = 0.00555555555555556;
inline constexpr double kPickup = 0.0666666666666667;

// The controller, the player at (px, py) and a pickup parked in the top-left corner, so that the
// controller places none at random; then `more`. Nothing in it ends the run unless `more` does.
inline engine::Room open_room(double px = 320, double py = 180,
                              std::vector<engine::PlacedInstance> more = {}) {
  std::vector<engine::PlacedInstance> placed = {
      {content::obj_control, 0, 0}, {content::obj_player, px, py}, {content::obj_extra, 24, 24}};
  placed.insert(placed.end(), more.begin(), more.end());
  return sim::bare_room(640, 360, placed);
}

inline const player::PlayerVars& player_vars(const sim::Harness& h) {
  return sim::vars_of<player::PlayerVars>(h.one(content::obj_player));
}
inline const hazards::LinesVars& line_vars(const engine::Instance& i) {
  return sim::vars_of<hazards::LinesVars>(i);
}
inline double time_of(const sim::Harness& h) {
  return sim::vars_of<run::ControlVars>(h.one(content::obj_control)).time;
}

// Calls `look` when each frame ends, before a requested room change is carried out: what the
// frame left behind, which the room's restart would otherwise wipe.
inline void on_frame_end(sim::Harness& h, std::function<void(const engine::Engine&)> look) {
  auto before = h.engine().on_frame_end;
  h.engine().on_frame_end = [before, look](const engine::Engine& e) {
    look(e);
    if (before)
      before(e);
  };
}

}  // namespace game_rooms
