#pragma once
// The line hazards: obj_lines sweeps along x, obj_lines1 along y, each faster at every turn.

#include "engine/object_table.hpp"

namespace hazards {

struct LinesVars {
  double theamt;
  double amtadd;
};

engine::ObjectEvents lines_events();
engine::ObjectEvents lines1_events();

}  // namespace hazards
