#include "app/machine.hpp"

#include <cstdio>

#include "app/script_in_window.hpp"
#include "app/title.hpp"
#include "content/message.hpp"
#include "platform/sdl/clock.hpp"
#include "platform/sdl/events.hpp"
#include "platform/sdl/key_map.hpp"
#include "platform/sdl/mixer.hpp"

namespace app {

namespace {

const engine::Room& start_room(const engine::GameData& data) {
  return data.rooms[static_cast<std::size_t>(data.start_room)];
}

}  // namespace

void Machine::hold_while_unfocused(const std::function<bool()>& give_up) {
  if (display_ && pause_on_focus_loss_)
    display_->events().wait_for_focus(give_up);
}

void Machine::set_title(const std::string& title) {
  if (display_)
    display_->set_title(title);
}

std::unique_ptr<Machine> headless_machine(const engine::GameData& data, engine::Input& keys,
                                          bool picture, bool fullscreen, std::string& error) {
  auto m = std::make_unique<Machine>();
  m->clock_ = std::make_unique<platform::headless::Clock>();
  m->input_ = &keys;
  m->audio_ = std::make_unique<platform::headless::Audio>(*m->clock_, data.sounds);
  m->headless_window_ = std::make_unique<platform::headless::Window>();
  m->headless_window_->set_fullscreen(fullscreen);
  m->keys_ = keys_as_bound("WASD", {});
  m->window_ = m->headless_window_.get();
  if (picture) {
    const engine::Room& room = start_room(data);
    m->offscreen_ = platform::sdl::Canvas::offscreen(room.width, room.height, error);
    if (!m->offscreen_)
      return nullptr;
    m->renderer_ = m->picture_ = m->offscreen_.get();
  }
  return m;
}

std::unique_ptr<Machine> windowed_machine(const engine::GameData& data, engine::Input* keys,
                                          const WindowSettings& settings, std::string& error) {
  auto m = std::make_unique<Machine>();
  const engine::Room& room = start_room(data);
  m->display_ = platform::sdl::Display::open(room.width, room.height, error, settings.fullscreen,
                                             settings.vsync, settings.scale);
  if (!m->display_)
    return nullptr;
  if (keys == nullptr) {
    // The extra mappings must be known before SDL looks at the pads present.
    std::string why;
    if (!platform::sdl::Pads::add_mappings(settings.pad_mappings, why)) {
      error =
          content::shown_path(settings.pad_mappings_file.string()) + ": " + content::printable(why);
      return nullptr;
    }
    m->pads_ = std::make_unique<platform::sdl::Pads>();
    std::string pad_error;
    if (m->pads_->open(pad_error)) {
      m->display_->events().use_pads(m->pads_.get());
    } else {
      std::fprintf(stderr, "driftmark: no game pads (%s); playing on with the keyboard\n",
                   pad_error.c_str());
      m->pads_.reset();
    }
  }
  m->clock_ = std::make_unique<platform::sdl::Clock>(&m->display_->events());
  platform::sdl::KeyMap key_map;
  std::vector<Binding> named;  // as SDL names the keys
  for (const Binding& b : settings.bindings) {
    if (const auto keycode = platform::sdl::keycode_from_name(b.key)) {
      key_map.bind(*keycode, b.vk);
      named.push_back({platform::sdl::key_name(*keycode), b.vk});
    }
  }
  m->keys_ = keys_as_bound(platform::sdl::movement_labels(), named);
  m->display_->events().use_key_map(key_map);
  m->pause_on_focus_loss_ = settings.pause_on_focus_loss;
  if (keys != nullptr)
    m->own_input_ = std::make_unique<app::ScriptInWindow>(m->display_->events(), *keys);
  else
    m->own_input_ = std::make_unique<platform::sdl::Input>(m->display_->events());
  m->input_ = m->own_input_.get();
  m->window_ = m->display_.get();
  m->renderer_ = m->picture_ = &m->display_->canvas();
  if (settings.mute) {
    // Muted, the device is left alone (another program may hold it, or it may be slow to wake):
    // the sound model gives the game the same answers.
    m->audio_ = std::make_unique<platform::headless::Audio>(*m->clock_, data.sounds);
    return m;
  }
  auto mixer = std::make_unique<platform::sdl::Mixer>(data.sounds);
  mixer->set_volume(settings.volume);
  std::string sound_error;
  if (mixer->open(sound_error)) {
    m->audio_ = std::move(mixer);
  } else {
    // Sound is not the game's to insist on: the same answers, no noise.
    std::fprintf(stderr, "driftmark: no sound (%s); playing on silently\n", sound_error.c_str());
    mixer.reset();
    m->audio_ = std::make_unique<platform::headless::Audio>(*m->clock_, data.sounds);
  }
  return m;
}

}  // namespace app
