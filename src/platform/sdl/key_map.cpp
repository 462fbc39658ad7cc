/*
 * Turns SDL's key codes and scancodes into the game's virtual keys, and asks SDL for key names. A
 * lookup in game_key tries the player's binding, then the key's place, then its label through
 * virtual_key, and the first match decides. Events::key_event asks once, as a key goes down, and
 * drops a negative answer, so a binding changed while a key is held counts from its next press.
 */
#include "platform/sdl/key_map.hpp"

#include <SDL.h>

#include <string>

#include "engine/keyboard.hpp"

namespace platform::sdl {

int virtual_key(std::int32_t k) {
  if (k >= SDLK_a && k <= SDLK_z)
    return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9)
    return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return 112 + (k - SDLK_F1);
  // The keypad's 0 follows its 9 in SDL's codes, so it falls outside this run and has its own case
  // below. Keypad 8 gives 97 + 7 = 104.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return 97 + (k - SDLK_KP_1);
  switch (k) {
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 13;
    // Both sides share one code; Events sends the key up only when neither is held.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 17;
    case SDLK_LALT:
    case SDLK_RALT:
      return 18;
    case SDLK_PAUSE:
      return 19;
    case SDLK_CAPSLOCK:
      return 20;
    case SDLK_ESCAPE:
      return engine::vk::escape;
    case SDLK_SPACE:
      return engine::vk::space;
    case SDLK_PAGEUP:
      return 33;
    case SDLK_PAGEDOWN:
      return 34;
    case SDLK_END:
      return 35;
    case SDLK_HOME:
      return 36;
    case SDLK_LEFT:
      return engine::vk::left;
    case SDLK_UP:
      return engine::vk::up;
    case SDLK_RIGHT:
      return engine::vk::right;
    case SDLK_DOWN:
      return engine::vk::down;
    case SDLK_INSERT:
      return 45;
    case SDLK_DELETE:
      return 46;
    case SDLK_KP_0:
      return 96;
    case SDLK_KP_MULTIPLY:
      return 106;
    case SDLK_KP_PLUS:
      return 107;
    case SDLK_KP_MINUS:
      return 109;
    case SDLK_KP_PERIOD:
      return 110;
    case SDLK_KP_DIVIDE:
      return 111;
    default:
      return -1;
  }
}

std::optional<std::int32_t> keycode_from_name(std::string_view name) {
  if (name.empty())
    return std::nullopt;
  // SDL needs a terminated string, which a view does not promise.
  const std::string z(name);
  const SDL_Keycode k = SDL_GetKeyFromName(z.c_str());
  if (k == SDLK_UNKNOWN)
    return std::nullopt;
  return k;
}

std::string key_label_at(int sdl_scancode) {
  return SDL_GetKeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl_scancode)));
}

std::string key_name(std::int32_t sdl_keycode) {
  return SDL_GetKeyName(static_cast<SDL_Keycode>(sdl_keycode));
}

std::string movement_labels() {
  std::string out;
  for (SDL_Scancode s : {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D}) {
    const std::string label = key_label_at(s);
    // A letter outside ASCII takes several bytes in UTF-8, so it fails here as an empty or longer
    // name does.
    if (label.size() != 1 || static_cast<unsigned char>(label[0]) <= ' ')
      return "WASD";
    out += label;
  }
  return out;
}

void KeyMap::bind(std::int32_t sdl_keycode, int vk) {
  bound_[sdl_keycode] = vk;
}

int KeyMap::game_key(int sdl_scancode, std::int32_t sdl_keycode) const {
  // A binding to -1 returns here too, so it silences even a key at a movement place.
  if (const auto it = bound_.find(sdl_keycode); it != bound_.end())
    return it->second;
  // On Dvorak the comma key, at W's place, gives 'W' here; the key labelled W matches no case and
  // ends as -1 below.
  switch (sdl_scancode) {
    case SDL_SCANCODE_W:
      return 'W';
    case SDL_SCANCODE_A:
      return 'A';
    case SDL_SCANCODE_S:
      return 'S';
    case SDL_SCANCODE_D:
      return 'D';
    default:
      break;
  }
  const int vk = virtual_key(sdl_keycode);
  // Those letters move, and count by their place only: on AZERTY the key labelled A sits in the
  // top row, where Q is on the keyboards the game was laid out for.
  if (vk == 'W' || vk == 'A' || vk == 'S' || vk == 'D')
    return -1;
  return vk;
}

}  // namespace platform::sdl
