#pragma once
// The window's title: how to play while the first run lasts, then the best time. It is the one
// place the game tells a player launched from a desktop what the keys are, and it stays out of
// the room's picture.

#include <optional>
#include <string>
#include <string_view>

namespace app {

// `move_keys` names the four movement keys as the keyboard labels them ("WASD", "ZQSD").
std::string window_title(bool first_run_over, std::optional<double> best,
                         std::string_view move_keys);

}  // namespace app
