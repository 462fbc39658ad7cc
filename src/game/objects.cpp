#include "game/objects.hpp"

#include <iterator>

#include "content/names.hpp"
#include "engine/api.hpp"

namespace engine {

// Each object's events, defined in the files of its handlers (run/, player/, hazards/).
#define DRIFTMARK_EVENTS_OF(object) \
  template <>                       \
  ObjectEvents events_of<content::object>();
DRIFTMARK_OBJECTS(DRIFTMARK_EVENTS_OF)
#undef DRIFTMARK_EVENTS_OF

}  // namespace engine

namespace game {

namespace {

using namespace content;

// Every object's PreCreate event: no object of the game has a parent, so this does nothing, as
// the game has it.
void pre_create(engine::Ctx& g) {
  g.event_inherited();
}

engine::ObjectEvents row(Object object, engine::ObjectEvents events) {
  events.name = kObjectNames[object];
  events.pre_create = pre_create;
  return events;
}

engine::ObjectTable build() {
  engine::ObjectTable t;
#define DRIFTMARK_ROW(object) t.push_back(row(object, engine::events_of<object>()));
  DRIFTMARK_OBJECTS(DRIFTMARK_ROW)
#undef DRIFTMARK_ROW
  return t;
}

}  // namespace

const engine::ObjectTable& object_table() {
  // Built on the first call; later calls return the same table, so the reference stays valid until
  // the program exits.
  static const engine::ObjectTable table = build();
  return table;
}

content::Requirements requirements() {
  return {
      .objects = {std::begin(kObjectNames), std::end(kObjectNames)},
      .sounds = {std::begin(kSoundNames), std::end(kSoundNames)},
      .fonts = {std::begin(kFontNames), std::end(kFontNames)},
      .start_room = kStartRoom,
      .one_each = {kObjectNames[obj_control], kObjectNames[obj_player]},
  };
}

}  // namespace game
