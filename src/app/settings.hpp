#pragma once
// The settings file: what a player sets without a terminal, in TOML, read when the game starts in
// a window (or from --settings FILE). The command line wins over every setting. A bad value is one
// line naming the file, the line and the setting, and its default is used; the rest of the file
// still counts. The first time the game runs, the file is written with every setting documented
// and commented out at its default (default_settings_text).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A key of the keyboard, by the name on it, standing for one of the game's keys.
struct Binding {
  std::string key;  // as SDL names it: "J", "Left Shift", "Keypad 8"
  int vk = -1;      // the game's virtual key; -1 for none (the key is left unused)
  bool operator==(const Binding&) const = default;
};

struct Settings {
  std::optional<int> volume;  // 0 to 100
  std::optional<bool> mute;
  std::optional<bool> vsync;
  std::optional<bool> fullscreen;
  std::optional<int> scale;  // 1 to 16
  std::optional<bool> pause_on_focus_loss;
  std::optional<std::string> share_page;  // the page whose links --share writes
  std::optional<std::string> ghost;       // "best": race the best run kept; "off"
  std::vector<Binding> bindings;          // in the file's order; a later one of the same key wins
  bool operator==(const Settings&) const = default;
};

// A settings file larger than this is not read.
inline constexpr std::size_t kMaxSettingsBytes = 1u << 20;
// Of a file's bad settings, this many are told, then one line of how many more there are.
inline constexpr std::size_t kMaxSettingsWarnings = 10;

// Whether a key's name is one the keyboard has (SDL's names, any case).
using KnownKey = std::function<bool(std::string_view name)>;

// Reads a settings file's text. Each bad setting (an unknown name, a value of the wrong kind or
// out of range, a key the keyboard has not, a game key that is none of the game's) adds one line
// to `warnings`, "NAME:LINE: SETTING: why; ...", and is left at its default; after
// kMaxSettingsWarnings of them, one line "NAME: and N more like these". Text that is not TOML at
// all (or a key nested deeper than any setting) is one line naming the line, and every setting
// keeps its default. `name` is the file as shown.
Settings parse_settings(std::string_view text, const std::string& name, const KnownKey& known_key,
                        std::vector<std::string>& warnings);

// The file the game writes when there is none: every setting, what it does, and its default,
// commented out.
std::string default_settings_text();

}  // namespace app
