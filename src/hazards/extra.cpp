#include "hazards/extra.hpp"

#include "content/names.hpp"
#include "engine/object_table.hpp"

namespace hazards {

void create_extra(engine::Ctx&) {}

// Adding and destroying happen in one event, so one pickup adds its amount exactly once.
void touch_player(engine::Ctx& g) {
  g.global().stam += 0.0666666666666667;
  g.instance_destroy();
}

}  // namespace hazards

template <>
engine::ObjectEvents engine::events_of<content::obj_extra>() {
  return {
      .create = hazards::create_extra,
      .collision = {{content::obj_player, hazards::touch_player}},
  };
}
