#pragma once
// obj_player: the figure the person playing steers; focus, movement, easing, and the touch that
// fails a run.

#include "engine/api.hpp"

namespace player {

struct PlayerVars {
  double spee;
  double scale;
  double sca;
  double thecol;
};

void create(engine::Ctx& g);
void step(engine::Ctx& g);
// Both kinds of line: the two Collision events behave the same.
void touch_line(engine::Ctx& g);
void alarm0(engine::Ctx& g);

}  // namespace player
