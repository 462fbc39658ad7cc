#pragma once
// The game's object table: every object's events, as the files of its handlers bind them
// (engine::events_of), in index order; and what the loader must find in the data directory for
// those handlers.

#include "content/game_data.hpp"
#include "content/names.hpp"
#include "engine/object_table.hpp"

namespace game {

// In object index order (content/names.hpp).
const engine::ObjectTable& object_table();
content::Requirements requirements();

}  // namespace game
