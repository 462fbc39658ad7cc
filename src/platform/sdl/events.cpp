#include "platform/sdl/events.hpp"

#include <SDL.h>

#include <algorithm>

#include "platform/sdl/display_loss.hpp"
#include "platform/sdl/pads.hpp"
#include "platform/sdl/touch.hpp"

namespace platform::sdl {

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
        if (e.key.repeat != 0)
          break;
        key_event(e.key.keysym.scancode, e.key.keysym.sym, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            // Key ups that happen elsewhere never reach us: let go of everything, pads too.
            sources_.release_all();
            held_.clear();
            if (pads_ != nullptr)
              pads_->release_all();
            pending_.push_back({PendingChange::Kind::release_all, 0});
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
        if (pads_ != nullptr && pads_->handle(e, sources_, changes_))
          take_changes();
        break;
    }
  }
  // The page's touch controls, one more pad.
  keys::KeySet touch;
  if (touch_keys(touch)) {
    sources_.pad(kTouchPadId, touch, changes_);
    take_changes();
  }
}

void Events::key_event(int scancode, std::int32_t keycode, bool down) {
  // A key is known by its place; a key SDL has no place for, by its label.
  const std::int64_t id =
      scancode != SDL_SCANCODE_UNKNOWN ? scancode : (std::int64_t{1} << 32) + keycode;
  auto it = std::find_if(held_.begin(), held_.end(), [id](const HeldKey& h) { return h.id == id; });
  int vk = -1;
  if (down) {
    if (it != held_.end())
      return;
    vk = key_map_.game_key(scancode, keycode);
    if (vk < 0)
      return;
    held_.push_back({id, vk});
  } else {
    // The key goes up as the game key it went down as, whatever the layout says by now.
    if (it == held_.end())
      return;
    vk = it->vk;
    held_.erase(it);
    // Another key bound to the same game key still holds it.
    if (std::any_of(held_.begin(), held_.end(), [vk](const HeldKey& h) { return h.vk == vk; }))
      return;
  }
  sources_.keyboard(vk, down, changes_);
  take_changes();
}

void Events::wait_for_focus(const std::function<bool()>& give_up) {
  pump();
  // A display that went away gives no focus back: the game ends as it would with the focus.
  while (!focused_ && !quit_ && !display_lost() && !give_up()) {
    // Sleeps until an event comes, or a tenth of a second: no frame runs meanwhile.
    SDL_WaitEventTimeout(nullptr, 100);
    pump();
  }
}

void Events::take_changes() {
  for (const keys::KeyChange& c : changes_)
    pending_.push_back({c.down ? PendingChange::Kind::down : PendingChange::Kind::up, c.key});
  changes_.clear();
}

void Events::deliver(engine::Keyboard& keyboard) {
  for (const PendingChange& c : pending_) {
    switch (c.kind) {
      case PendingChange::Kind::down:
        keyboard.key_down(c.key);
        break;
      case PendingChange::Kind::up:
        keyboard.key_up(c.key);
        break;
      case PendingChange::Kind::release_all:
        keyboard.release_all();
        break;
    }
  }
  pending_.clear();
}

void Input::poll(std::uint64_t, engine::Keyboard& keyboard) {
  events_.pump();
  events_.deliver(keyboard);
}

}  // namespace platform::sdl
