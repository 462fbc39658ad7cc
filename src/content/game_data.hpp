#pragma once
// Reading the data directory: game.json and the asset files it names, checked against what the
// game's code refers to.

#include <filesystem>
#include <string>
#include <vector>

#include "content/load_error.hpp"
#include "engine/resources.hpp"

namespace content {

// The names the game's handlers use, by index, and the room it starts in.
struct Requirements {
  std::vector<std::string> objects;  // index order
  std::vector<std::string> sounds;   // index order
  std::vector<std::string> fonts;    // index order
  std::string start_room;
  std::vector<std::string> one_each;  // objects the room must place exactly once
};

// Loads and checks `dir`/game.json. Throws LoadError with a message naming the file and field.
engine::GameData load_game_data(const std::filesystem::path& dir, const Requirements& req);

// Checks an already parsed document (used by the loader and by tests); paths resolve in `dir`.
engine::GameData parse_game_data(const std::string& json_text, const std::filesystem::path& dir,
                                 const Requirements& req);

}  // namespace content
