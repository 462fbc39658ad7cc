#pragma once
// A pad that exists only in this process (SDL's virtual joysticks, SDL 2.24 and later): SDL maps
// it as a standard game controller, its buttons and axes numbered as SDL numbers a controller's.

#include <cstdint>

#include <SDL.h>

namespace sim {

class VirtualPad {
 public:
  // Plugs a pad in; SDL's joysticks must be started (SDL_INIT_JOYSTICK or more).
  VirtualPad();
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool plugged() const { return joystick_ != nullptr; }
  std::int32_t id() const { return id_; }
  // The new state is read at SDL's next pump of events.
  void button(SDL_GameControllerButton b, bool down);
  void axis(SDL_GameControllerAxis a, int value);
  // Triggers span the whole axis on a virtual pad: -32768 is let go, 32767 fully pulled.
  void trigger(bool pulled) { axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, pulled ? 32767 : -32768); }
  void unplug();

 private:
  SDL_Joystick* joystick_ = nullptr;
  std::int32_t id_ = -1;
};

}  // namespace sim
