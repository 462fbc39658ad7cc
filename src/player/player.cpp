#include "player/player.hpp"

#include "content/names.hpp"
#include "engine/object_table.hpp"

namespace player {

using content::snd_fail;
using engine::Ctx;
using engine::is_true;
namespace vk = engine::vk;

namespace {

bool held(Ctx& g, int key) {
  return is_true(g.keyboard_check(key));
}

}  // namespace

void create(Ctx& g) {
  auto& self = g.self();
  auto& v = self.vars<PlayerVars>();
  g.randomize();
  self.rest().image_blend = engine::c_black;
  v.spee = 3;
  v.scale = 1;
  v.sca = 1;
  v.thecol = engine::c_black;
}

void step(Ctx& g) {
  auto& self = g.self();
  auto& v = self.vars<PlayerVars>();
  auto& stam = g.global().stam;

  // Focus is decided afresh every step; stamina within the tolerance of 0 counts as empty.
  if (held(g, vk::space) && engine::real_gt(stam, 0)) {
    v.spee = 2;
    v.sca = 0.75;
    v.thecol = engine::c_gray;
    stam -= 0.00555555555555556;
  } else {
    v.spee = 3;
    v.sca = 1;
    v.thecol = engine::c_black;
  }

  // Up wins over down, left over right.
  if (held(g, 'W') || held(g, vk::up)) {
    self.y = static_cast<float>(self.y - v.spee);
  } else if (held(g, 'S') || held(g, vk::down)) {
    self.y = static_cast<float>(self.y + v.spee);
  }
  if (held(g, 'A') || held(g, vk::left)) {
    self.x = static_cast<float>(self.x - v.spee);
  } else if (held(g, 'D') || held(g, vk::right)) {
    self.x = static_cast<float>(self.x + v.spee);
  }

  self.y = static_cast<float>(engine::clamp(self.y, 0, g.room_height()));
  self.x = static_cast<float>(engine::clamp(self.x, 0, g.room_width()));

  v.scale = engine::lerp(v.scale, v.sca, 0.2);
  self.image_xscale = static_cast<float>(v.scale);
  self.image_yscale = static_cast<float>(v.scale);
  engine::Colour& blend = self.rest().image_blend;
  blend = engine::merge_color(blend, static_cast<engine::Colour>(v.thecol), 0.1);
}

// Touching either kind of line outside focus fails the run: the failure sound, a restart in the
// next step, and one frame a second until then so the touch stays on screen.
void touch_line(Ctx& g) {
  if (engine::real_eq(g.self().vars<PlayerVars>().spee, 2))
    return;
  g.audio_play_sound(snd_fail, 20, 0);
  g.self().set_alarm(0, 1);
  g.game_set_speed(1.5, 0);
}

void alarm0(Ctx& g) {
  g.room_restart();
}

}  // namespace player

template <>
engine::ObjectEvents engine::events_of<content::obj_player>() {
  using player::PlayerVars;
  return {
      .create = player::create,
      .step = player::step,
      .alarm = {player::alarm0},
      .collision = {{content::obj_lines, player::touch_line},
                    {content::obj_lines1, player::touch_line}},
      .vars = {{"spee", read_var<PlayerVars, &PlayerVars::spee>},
               {"scale", read_var<PlayerVars, &PlayerVars::scale>},
               {"sca", read_var<PlayerVars, &PlayerVars::sca>},
               {"thecol", read_var<PlayerVars, &PlayerVars::thecol>}},
  };
}
