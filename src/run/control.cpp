#include "run/control.hpp"

#include "content/names.hpp"
#include "engine/inlining.hpp"
#include "engine/object_table.hpp"

namespace run {

using content::obj_extra;
using content::snd_music;
using engine::Ctx;
using engine::is_true;

void create(Ctx& g) {
  auto& v = g.self().vars<ControlVars>();
  g.global().stam = 1;
  v.time = 0;
  g.game_set_speed(60, 0);
  // The music loops for the whole game: a restart finds it playing and starts no second copy.
  if (!is_true(g.audio_is_playing(snd_music)))
    g.audio_play_sound(snd_music, 20, 1);
}

namespace {

// A pickup somewhere in the room. Out of line: most steps have one already, and theirs then need
// no registers of its.
DRIFTMARK_NOINLINE void create_pickup(Ctx& g) {
  // x is drawn before y: the order is part of the random sequence.
  const double x = g.random(g.room_width());
  const double y = g.random(g.room_height());
  g.instance_create_depth(x, y, 120, obj_extra);
}

}  // namespace

void step(Ctx& g) {
  auto& v = g.self().vars<ControlVars>();
  v.time += 0.0166666666666667;
  if (g.instance_number(obj_extra) < 1)
    create_pickup(g);
}

void press_r(Ctx& g) {
  g.room_restart();
}

void press_escape(Ctx& g) {
  g.game_end();
}

void press_p(Ctx& g) {
  g.window_set_fullscreen(is_true(g.window_get_fullscreen()) ? 0 : 1);
}

}  // namespace run

template <>
engine::ObjectEvents engine::events_of<content::obj_control>() {
  return {
      .create = run::create,
      .step = run::step,
      .draw = run::draw_hud,
      .key_press = {{'R', run::press_r}, {vk::escape, run::press_escape}, {'P', run::press_p}},
      .vars = {{"time", read_var<run::ControlVars, &run::ControlVars::time>}},
  };
}
