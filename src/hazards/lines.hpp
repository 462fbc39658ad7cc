#pragma once
// The line hazards: obj_lines sweeps along x, obj_lines1 along y, each faster at every turn.

#include "engine/api.hpp"

namespace hazards {

struct LinesVars {
  double theamt;
  double amtadd;
};

void create_lines(engine::Ctx& g);
void step_lines(engine::Ctx& g);
void create_lines1(engine::Ctx& g);
void step_lines1(engine::Ctx& g);

}  // namespace hazards
