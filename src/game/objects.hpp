#pragma once
// The game's object table: which events each object has, bound to the handlers of run/, player/
// and hazards/; and what the loader must find in the data directory for those handlers.

#include "content/game_data.hpp"
#include "content/names.hpp"
#include "engine/object_table.hpp"

namespace game {

// In object index order (content/names.hpp).
const engine::ObjectTable& object_table();
content::Requirements requirements();

}  // namespace game
