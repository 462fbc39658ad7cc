#include "hazards/extra.hpp"

#include "engine/api.hpp"
#include "engine/engine.hpp"

namespace hazards {

namespace {

using engine::Ctx;

void pre_create(Ctx& g) {
  g.event_inherited();
}
void create(Ctx&) {}

// Adding and destroying happen in one event, so one pickup adds its amount exactly once.
void touch_player(Ctx& g) {
  g.global().stam += 0.0666666666666667;
  g.instance_destroy();
}

}  // namespace

engine::ObjectEvents extra_events() {
  engine::ObjectEvents ev;
  ev.name = "obj_extra";
  ev.pre_create = pre_create;
  ev.create = create;
  ev.collision = {{"obj_player", touch_player}};
  return ev;
}

}  // namespace hazards
