/*
 * Builds the object table once and takes the loader's required object names from it, so the data
 * is checked in the same index order that dispatch uses.
 */
#include "content/game_objects.hpp"

#include "hazards/extra.hpp"
#include "hazards/lines.hpp"
#include "player/player.hpp"
#include "run/control.hpp"

namespace content {

const engine::ObjectTable& game_objects() {
  // Built on the first call, then shared; each entry's position must match its ObjectIndex value.
  static const engine::ObjectTable table = {run::control_events(), player::player_events(),
                                            hazards::lines_events(), hazards::lines1_events(),
                                            hazards::extra_events()};
  return table;
}

Requirements game_requirements() {
  Requirements req;
  for (const auto& ev : game_objects())
    req.objects.push_back(ev.name);
  req.sounds = {"snd_music", "snd_fail"};
  req.fonts = {"fnt_score"};
  req.start_room = "rm_test";
  req.one_each = {"obj_control", "obj_player"};
  return req;
}

}  // namespace content
