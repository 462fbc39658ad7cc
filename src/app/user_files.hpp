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

// A file of the player's own (the settings, the best times) has just been written whole. The
// page's game keeps its home folder, where those are, in the browser's storage, which learns of
// it only so (web/page.js); elsewhere the file is already kept.
void user_file_written();

}  // namespace app
