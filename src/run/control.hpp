#pragma once
// obj_control: starts every run, counts its time, keeps one pickup in the room, answers R, Escape
// and P, and draws the stamina bar and the time.

#include "engine/api.hpp"

namespace run {

struct ControlVars {
  double time;
};

void create(engine::Ctx& g);
void step(engine::Ctx& g);
void press_r(engine::Ctx& g);
void press_escape(engine::Ctx& g);
void press_p(engine::Ctx& g);
void draw_hud(engine::Ctx& g);  // hud.cpp

}  // namespace run
