/*
 * Binds each object to the handlers of its events, as a table built once and then only read. An
 * entry pairs the object's name with its handlers and with the instance variables that can be read
 * by name. The same name arrays also supply the list of content the game requires, so both
 * describe one set of objects.
 */
#include "game/objects.hpp"

#include <iterator>

#include "content/names.hpp"
#include "hazards/extra.hpp"
#include "hazards/lines.hpp"
#include "player/player.hpp"
#include "run/control.hpp"

namespace game {

namespace {

using namespace content;
using engine::read_var;
using engine::vk::escape;
using hazards::LinesVars;
using player::PlayerVars;
using run::ControlVars;

// Every object's PreCreate event: no object of the game has a parent, so this does nothing, as
// the game has it.
void pre_create(engine::Ctx& g) {
  g.event_inherited();
}

// The two line objects differ only in their Create and Step events.
engine::ObjectEvents line_object(Object object, engine::Handler create, engine::Handler step) {
  // The readers are tied to LinesVars, so a create handler passed in here must set up that struct,
  // as both line objects' do.
  return {
      .name = kObjectNames[object],
      .pre_create = pre_create,
      .create = create,
      .step = step,
      .vars = {{"theamt", read_var<LinesVars, &LinesVars::theamt>},
               {"amtadd", read_var<LinesVars, &LinesVars::amtadd>}},
  };
}

engine::ObjectTable build() {
  // Sized up front and filled by object constant, so the order of the assignments below does not
  // matter. An event left out of an entry keeps its member's default.
  engine::ObjectTable t(kObjectCount);
  t[obj_control] = {
      .name = kObjectNames[obj_control],
      .pre_create = pre_create,
      .create = run::create,
      .step = run::step,
      .draw = run::draw_hud,
      .key_press = {{'R', run::press_r}, {escape, run::press_escape}, {'P', run::press_p}},
      .vars = {{"time", read_var<ControlVars, &ControlVars::time>}},
  };
  t[obj_player] = {
      .name = kObjectNames[obj_player],
      .pre_create = pre_create,
      .create = player::create,
      .step = player::step,
      .alarm = {player::alarm0},
      .collision = {{obj_lines, player::touch_line}, {obj_lines1, player::touch_line}},
      .vars = {{"spee", read_var<PlayerVars, &PlayerVars::spee>},
               {"scale", read_var<PlayerVars, &PlayerVars::scale>},
               {"sca", read_var<PlayerVars, &PlayerVars::sca>},
               {"thecol", read_var<PlayerVars, &PlayerVars::thecol>}},
  };
  t[obj_lines] = line_object(obj_lines, hazards::create_lines, hazards::step_lines);
  t[obj_lines1] = line_object(obj_lines1, hazards::create_lines1, hazards::step_lines1);
  // The player's entry lists no collision with this object, so the pickup's own handler alone adds
  // the stamina.
  t[obj_extra] = {
      .name = kObjectNames[obj_extra],
      .pre_create = pre_create,
      .create = hazards::create_extra,
      .collision = {{obj_player, hazards::touch_player}},
  };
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
