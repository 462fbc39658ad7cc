#include "platform/sdl/events.hpp"

#include <SDL.h>

#include "platform/sdl/pads.hpp"

namespace platform::sdl {

int virtual_key(std::int32_t k) {
  if (k >= SDLK_a && k <= SDLK_z)
    return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9)
    return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return 112 + (k - SDLK_F1);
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

void Events::pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The keyboard tells repeats from presses itself; SDL's repeats add nothing.
        if (drop_keys_ || e.key.repeat != 0)
          break;
        const int key = virtual_key(e.key.keysym.sym);
        if (key < 0)
          break;
        sources_.keyboard(key, e.type == SDL_KEYDOWN, changes_);
        take_changes();
        break;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Key ups that happen elsewhere never reach us: let go of everything, pads too.
            sources_.release_all();
            if (pads_ != nullptr)
              pads_->release_all();
            pending_.push_back({KeyChange::Kind::release_all, 0});
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
            if (on_show_again)
              on_show_again();
            break;
          default:
            break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
        if (on_targets_lost)
          on_targets_lost();
        break;
      case SDL_RENDER_DEVICE_RESET:
        if (on_device_lost)
          on_device_lost();
        break;
      default:
        if (pads_ != nullptr && !drop_keys_ && pads_->handle(e, sources_, changes_))
          take_changes();
        break;
    }
  }
}

void Events::take_changes() {
  for (const keys::KeyChange& c : changes_)
    pending_.push_back({c.down ? KeyChange::Kind::down : KeyChange::Kind::up, c.key});
  changes_.clear();
}

void Events::deliver(engine::Keyboard& keyboard) {
  for (const KeyChange& c : pending_) {
    switch (c.kind) {
      case KeyChange::Kind::down:
        keyboard.key_down(c.key);
        break;
      case KeyChange::Kind::up:
        keyboard.key_up(c.key);
        break;
      case KeyChange::Kind::release_all:
        keyboard.release_all();
        break;
    }
  }
  pending_.clear();
}

Input::Input(Events& events, engine::Input* keys) : events_(events), keys_(keys) {
  events_.drop_keys(keys_ != nullptr);
}

void Input::poll(std::uint64_t frame, engine::Keyboard& keyboard) {
  events_.pump();
  events_.deliver(keyboard);
  if (keys_ != nullptr)
    keys_->poll(frame, keyboard);
}

bool Input::quit_requested() {
  const bool closed = events_.quit();
  return (keys_ != nullptr && keys_->quit_requested()) || closed;
}

}  // namespace platform::sdl
