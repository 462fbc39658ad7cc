#pragma once
// The game's object table, in index order, and the names its handlers refer to by number.

#include "content/game_data.hpp"
#include "engine/object_table.hpp"

namespace content {

// Object indices as the handlers use them. Do not reorder: dispatch runs in this order.
enum ObjectIndex { obj_control = 0, obj_player = 1, obj_lines = 2, obj_lines1 = 3, obj_extra = 4 };

const engine::ObjectTable& game_objects();
Requirements game_requirements();

}  // namespace content
