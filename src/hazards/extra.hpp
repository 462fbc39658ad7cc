#pragma once
// obj_extra: the stamina pickup. Touching it adds stamina, uncapped, and removes it.

#include "engine/api.hpp"

namespace hazards {

// The pickup's Create event does nothing; it is there so that creation runs as for every object.
void create_extra(engine::Ctx& g);
void touch_player(engine::Ctx& g);

}  // namespace hazards
