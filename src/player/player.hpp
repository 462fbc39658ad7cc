#pragma once
// obj_player: the figure the person playing steers; focus, movement, easing, and the touch that
// fails a run.

#include "engine/object_table.hpp"

namespace player {

struct PlayerVars {
  double spee;
  double scale;
  double sca;
  double thecol;
};

engine::ObjectEvents player_events();

}  // namespace player
