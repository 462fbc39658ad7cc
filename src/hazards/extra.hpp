#pragma once
// obj_extra: the stamina pickup. Touching it adds stamina, uncapped, and removes it.

#include "engine/object_table.hpp"

namespace hazards {

engine::ObjectEvents extra_events();

}  // namespace hazards
