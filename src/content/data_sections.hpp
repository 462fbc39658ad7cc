#pragma once
// The sections of game.json, each read into the engine's structs: the assets (sprites, sounds,
// fonts: data_assets.cpp) and the rooms with their placed instances (data_rooms.cpp).

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "content/data_document.hpp"
#include "engine/resources.hpp"

namespace content::data {

engine::Sprite parse_sprite(const Field& f, const std::filesystem::path& dir);
engine::Sound parse_sound(const Field& f, const std::filesystem::path& dir,
                          const std::set<std::string>& groups);
engine::Font parse_font(const Field& f, const std::filesystem::path& dir);
engine::Room parse_room(const Field& f, Document& doc,
                        const std::vector<engine::ObjectInfo>& objects);

}  // namespace content::data
