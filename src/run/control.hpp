#pragma once
// obj_control: starts every run, counts its time, keeps one pickup in the room, answers R, Escape
// and P, and draws the stamina bar and the time.

#include "engine/object_table.hpp"

namespace run {

struct ControlVars {
  double time;
};

engine::ObjectEvents control_events();

}  // namespace run
