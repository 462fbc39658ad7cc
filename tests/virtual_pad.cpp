/*
 * Attaches a virtual SDL joystick, feeds it button and axis states through the open handle, and
 * detaches it by instance id; without a handle, every call does nothing.
 */
#include "virtual_pad.hpp"

namespace sim {

VirtualPad::VirtualPad() {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  // Buttons count from 0, so the last one wanted, 14, gives 15.
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.name = "Driftmark test pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  // Failure leaves the handle null, which plugged() reports as false.
  if (index < 0)
    return;
  joystick_ = SDL_JoystickOpen(index);
  if (joystick_ != nullptr)
    id_ = SDL_JoystickInstanceID(joystick_);
}

void VirtualPad::button(SDL_GameControllerButton b, bool down) {
  if (joystick_ != nullptr)
    SDL_JoystickSetVirtualButton(joystick_, b, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualPad::axis(SDL_GameControllerAxis a, int value) {
  if (joystick_ != nullptr)
    SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(value));
}

void VirtualPad::unplug() {
  // Lets the destructor run after an explicit unplug.
  if (joystick_ == nullptr)
    return;
  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  // Device indices shift as pads come and go; the instance id does not.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
}

}  // namespace sim
