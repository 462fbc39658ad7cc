#pragma once
// Which of the game's keys a key of the keyboard is. The four movement letters count by their
// place on the keyboard, so the keys under the left hand move on any layout (Z Q S D on AZERTY,
// comma A O E on Dvorak); every other key counts by the name on it, as R, P, Escape and Space
// do. The player's bindings, by the name on a key, come first. Recordings and scripts hold the
// game's virtual keys, so they play the same whatever the keyboard and the bindings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::sdl {

// The virtual-key code of an SDL key code (by its label), or -1 for a key the game has no code
// for.
int virtual_key(std::int32_t sdl_keycode);

// The SDL key code of a key's name as SDL writes it ("J", "Left Shift", "Keypad 8", "Return";
// any case), or nothing for a name SDL does not know. Needs no SDL_Init.
std::optional<std::int32_t> keycode_from_name(std::string_view name);

// A key's name as SDL writes it ("Left Shift" for SDLK_LSHIFT).
std::string key_name(std::int32_t sdl_keycode);

// The label of the key at a scancode's place on the player's keyboard ("Z" for the place of W on
// AZERTY), as SDL names it; empty when the key has no name.
std::string key_label_at(int sdl_scancode);

// The four movement keys as the player's keyboard labels them, in the order W A S D: "WASD" on
// a US keyboard, "ZQSD" on AZERTY; "WASD" when one of them has no one-letter label.
std::string movement_labels();

class KeyMap {
 public:
  // The key with this label stands for the virtual key `vk` from now on (-1: for none of the
  // game's keys). A later binding of the same label wins.
  void bind(std::int32_t sdl_keycode, int vk);
  // The virtual key of a key event, or -1 when it is none of the game's keys.
  int game_key(int sdl_scancode, std::int32_t sdl_keycode) const;

 private:
  std::unordered_map<std::int32_t, int> bound_;
};

}  // namespace platform::sdl
