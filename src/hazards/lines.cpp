#include "hazards/lines.hpp"

#include "content/names.hpp"
#include "engine/object_table.hpp"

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

namespace {

// The two line objects differ only in their Create and Step events.
engine::ObjectEvents line_object(engine::Handler create, engine::Handler step) {
  return {
      .create = create,
      .step = step,
      .vars = {{"theamt", engine::read_var<LinesVars, &LinesVars::theamt>},
               {"amtadd", engine::read_var<LinesVars, &LinesVars::amtadd>}},
  };
}

}  // namespace

}  // namespace hazards

template <>
engine::ObjectEvents engine::events_of<content::obj_lines>() {
  return hazards::line_object(hazards::create_lines, hazards::step_lines);
}

template <>
engine::ObjectEvents engine::events_of<content::obj_lines1>() {
  return hazards::line_object(hazards::create_lines1, hazards::step_lines1);
}
