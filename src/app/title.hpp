#pragma once
// The window's title: how to play while the first run lasts, then the best time. It is the one
// place the game tells a player launched from a desktop what the keys are, and it stays out of
// the room's picture.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.hpp"

namespace app {

// The game's keys as the keyboard labels them and the bindings change them: "arrows/WASD move,
// Space focus, R restart, P full screen, Esc quit" without bindings. `movement_labels` names the
// four movement keys in the order W A S D ("ZQSD" on AZERTY); the bindings name their keys as
// SDL does ("Left Shift"). A key bound elsewhere, or to none, no longer counts where it did; a
// game key with no key left is not named.
std::string keys_as_bound(std::string_view movement_labels, const std::vector<Binding>& bindings);

// `keys` is what keys_as_bound says.
std::string window_title(bool first_run_over, std::optional<double> best, std::string_view keys);

}  // namespace app
