#include "hazards/lines.hpp"

namespace hazards {

using engine::Ctx;

// The two objects assign in different orders; the order is kept as the game has it.
void create_lines(Ctx& g) {
  auto& v = g.self().vars<LinesVars>();
  g.self().hspeed = -4;
  v.theamt = 4;
  v.amtadd = 0.00555555555555556;
}

void create_lines1(Ctx& g) {
  auto& v = g.self().vars<LinesVars>();
  g.self().vspeed = -3;
  v.amtadd = 0.00555555555555556;
  v.theamt = 3;
}

namespace {

// One step of the sweep along an axis: the speed grows every step; beyond an edge (strictly, with
// the tolerance) the motion turns toward the room at the grown speed. There is no else branch:
// between the edges the leg keeps the speed it turned with.
void sweep(Ctx& g, float position, float& motion, double far_edge) {
  auto& v = g.self().vars<LinesVars>();
  v.theamt += v.amtadd;
  if (engine::real_lt(position, 0))
    motion = static_cast<float>(v.theamt);
  if (engine::real_gt(position, far_edge))
    motion = static_cast<float>(-v.theamt);
}

}  // namespace

void step_lines(Ctx& g) {
  sweep(g, g.self().x, g.self().hspeed, g.room_width());
}
void step_lines1(Ctx& g) {
  sweep(g, g.self().y, g.self().vspeed, g.room_height());
}

}  // namespace hazards
