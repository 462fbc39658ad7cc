#include "platform/sdl/pads.hpp"

#include <SDL.h>

#include <algorithm>

namespace platform::sdl {

namespace {

using keys::PadAxis;
using keys::PadButton;

// SDL numbers the buttons and axes in the same order as the game does; the rest (paddles,
// touchpads, the misc button) give no key.
static_assert(SDL_CONTROLLER_BUTTON_A == static_cast<int>(PadButton::south));
static_assert(SDL_CONTROLLER_BUTTON_B == static_cast<int>(PadButton::east));
static_assert(SDL_CONTROLLER_BUTTON_X == static_cast<int>(PadButton::west));
static_assert(SDL_CONTROLLER_BUTTON_Y == static_cast<int>(PadButton::north));
static_assert(SDL_CONTROLLER_BUTTON_BACK == static_cast<int>(PadButton::back));
static_assert(SDL_CONTROLLER_BUTTON_GUIDE == static_cast<int>(PadButton::guide));
static_assert(SDL_CONTROLLER_BUTTON_START == static_cast<int>(PadButton::start));
static_assert(SDL_CONTROLLER_BUTTON_LEFTSTICK == static_cast<int>(PadButton::left_stick));
static_assert(SDL_CONTROLLER_BUTTON_RIGHTSTICK == static_cast<int>(PadButton::right_stick));
static_assert(SDL_CONTROLLER_BUTTON_LEFTSHOULDER == static_cast<int>(PadButton::left_shoulder));
static_assert(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER == static_cast<int>(PadButton::right_shoulder));
static_assert(SDL_CONTROLLER_BUTTON_DPAD_UP == static_cast<int>(PadButton::dpad_up));
static_assert(SDL_CONTROLLER_BUTTON_DPAD_DOWN == static_cast<int>(PadButton::dpad_down));
static_assert(SDL_CONTROLLER_BUTTON_DPAD_LEFT == static_cast<int>(PadButton::dpad_left));
static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT == static_cast<int>(PadButton::dpad_right));
static_assert(SDL_CONTROLLER_AXIS_LEFTX == static_cast<int>(PadAxis::left_x));
static_assert(SDL_CONTROLLER_AXIS_LEFTY == static_cast<int>(PadAxis::left_y));
static_assert(SDL_CONTROLLER_AXIS_RIGHTX == static_cast<int>(PadAxis::right_x));
static_assert(SDL_CONTROLLER_AXIS_RIGHTY == static_cast<int>(PadAxis::right_y));
static_assert(SDL_CONTROLLER_AXIS_TRIGGERLEFT == static_cast<int>(PadAxis::left_trigger));
static_assert(SDL_CONTROLLER_AXIS_TRIGGERRIGHT == static_cast<int>(PadAxis::right_trigger));

bool is_button(int b) {
  return b >= 0 && b < keys::kPadButtonCount;
}
bool is_axis(int a) {
  return a >= 0 && a < keys::kPadAxisCount;
}

}  // namespace

const char* Pads::platform_name() {
  return SDL_GetPlatform();
}

bool Pads::add_mappings(const std::string& mappings, std::string& error) {
  if (mappings.empty())
    return true;
  // SDL skips the lines it cannot use (malformed ones) and keeps the rest.
  SDL_RWops* rw = SDL_RWFromConstMem(mappings.data(), static_cast<int>(mappings.size()));
  if (rw == nullptr || SDL_GameControllerAddMappingsFromRW(rw, 1) < 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

Pads::~Pads() {
  for (Pad& p : pads_)
    SDL_GameControllerClose(p.controller);
  if (up_)
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Pads::open(std::string& error) {
  // SDL reports a Nintendo pad's face buttons by their labels unless told otherwise; the game
  // wants them by place, so that the south button focuses on every pad. (The environment
  // variable of the same name still wins.)
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    error = SDL_GetError();
    return false;
  }
  up_ = true;
  return true;
}

Pads::Pad* Pads::find(std::int32_t id) {
  auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  return it == pads_.end() ? nullptr : &*it;
}

void Pads::add(int device_index, keys::KeySources& sources, std::vector<keys::KeyChange>& out) {
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (c == nullptr)
    return;
  const std::int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (find(id) != nullptr) {
    // Announced twice (at start SDL may tell of a pad both ways): SDL counts the opens.
    SDL_GameControllerClose(c);
    return;
  }
  Pad& p = pads_.emplace_back();
  p.controller = c;
  p.id = id;
  // A pad plugged in with a control already held: it counts from now.
  for (int b = 0; b < keys::kPadButtonCount; ++b) {
    p.state.buttons[static_cast<std::size_t>(b)] =
        SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) != 0;
  }
  for (int a = 0; a < keys::kPadAxisCount; ++a) {
    p.state.axes[static_cast<std::size_t>(a)] =
        SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a));
  }
  sources.pad(id, p.keys.update(p.state), out);
}

void Pads::remove(std::int32_t id, keys::KeySources& sources, std::vector<keys::KeyChange>& out) {
  Pad* p = find(id);
  if (p == nullptr)
    return;
  SDL_GameControllerClose(p->controller);
  pads_.erase(pads_.begin() + (p - pads_.data()));
  sources.remove_pad(id, out);
}

bool Pads::handle(const SDL_Event& e, keys::KeySources& sources,
                  std::vector<keys::KeyChange>& out) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      add(e.cdevice.which, sources, out);  // a device index
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      remove(e.cdevice.which, sources, out);  // an instance id
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Pad* p = find(e.cbutton.which);
      if (p != nullptr && is_button(e.cbutton.button)) {
        p->state.buttons[e.cbutton.button] = e.cbutton.state == SDL_PRESSED;
        sources.pad(p->id, p->keys.update(p->state), out);
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad* p = find(e.caxis.which);
      if (p != nullptr && is_axis(e.caxis.axis)) {
        p->state.axes[e.caxis.axis] = e.caxis.value;
        sources.pad(p->id, p->keys.update(p->state), out);
      }
      return true;
    }
    default:
      return false;
  }
}

void Pads::release_all() {
  for (Pad& p : pads_)
    p.keys.release_all();
}

}  // namespace platform::sdl
