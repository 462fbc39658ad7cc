// The HUD: the controller's Draw event. It reads the stamina and the time and changes only the
// drawing settings.

#include "content/names.hpp"
#include "run/control.hpp"

namespace run {

void draw_hud(engine::Ctx& g) {
  const double stam = g.global().stam;
  g.draw_set_colour(engine::c_blue);
  const double bar_end = 32 + (g.room_width() - 64) * stam;
  g.draw_rectangle(32, 16, bar_end, 32, 0);
  g.draw_set_halign(engine::fa_center);
  g.draw_set_font(content::fnt_score);
  g.draw_set_colour(engine::c_black);
  g.draw_text(g.room_width() / 2, g.room_height() / 6,
              engine::Ctx::string(g.self().vars<ControlVars>().time));
}

}  // namespace run
