#pragma once
// Where the player's own files live: the settings in the user's config folder, the best times in
// the user's data folder. Linux and the like follow the XDG base directories
// ($XDG_CONFIG_HOME/driftmark, else ~/.config/driftmark; $XDG_DATA_HOME/driftmark, else
// ~/.local/share/driftmark); Windows keeps both in %APPDATA%\Driftmark.

#include <filesystem>
#include <optional>

namespace app {

enum class UserFolder { config, data };

// The folder, whether or not it exists yet; nothing when the environment names no home for it.
std::optional<std::filesystem::path> user_folder(UserFolder which);

}  // namespace app
