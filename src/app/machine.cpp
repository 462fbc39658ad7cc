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

// The index is not checked here: start_room must name an existing room.
const engine::Room& start_room(const engine::GameData& data) {
  return data.rooms[static_cast<std::size_t>(data.start_room)];
}

}  // namespace

// The mixer, opened once the first frame is shown rather than before it: waking the sound device
// and decoding every sound (the music is 24 s of samples) is the longest part of a start, the
// more so in a browser. Until it opens, the sound model answers, as it does for a game without
// sound, and the sounds started are kept; those still playing then start on the mixer (the
// music, which loops for the whole game, a moment late), and the mixer answers from then on. A
// device that cannot open leaves the model answering, as at a start without one.
class LateSound final : public engine::Audio {
 public:
  LateSound(engine::Clock& clock, const std::vector<engine::Sound>& sounds, int volume)
      : model_(clock, sounds), mixer_(std::make_unique<platform::sdl::Mixer>(sounds)) {
    mixer_->set_volume(volume);
  }

  void play(int sound, double priority, bool loop) override {
    if (open_) {
      mixer_->play(sound, priority, loop);
      return;
    }
    model_.play(sound, priority, loop);
    if (mixer_)
      started_.push_back({sound, priority, loop});
  }
  bool is_playing(int sound) override {
    return open_ ? mixer_->is_playing(sound) : model_.is_playing(sound);
  }

  // Once; later calls do nothing.
  void open() {
    if (!mixer_ || open_)
      return;
    std::string error;
    if (mixer_->open(error)) {
      open_ = true;
      for (const Started& s : started_) {
        if (model_.is_playing(s.sound))
          mixer_->play(s.sound, s.priority, s.loop);
      }
    } else {
      // Sound is not the game's to insist on: the same answers, no noise.
      std::fprintf(stderr, "driftmark: no sound (%s); playing on silently\n", error.c_str());
      mixer_.reset();
    }
    started_.clear();
  }

 private:
  struct Started {
    int sound;
    double priority;
    bool loop;
  };
  platform::headless::Audio model_;
  std::unique_ptr<platform::sdl::Mixer> mixer_;  // null once it failed to open
  std::vector<Started> started_;                 // before it opened
  bool open_ = false;
};

void Machine::frame_begins() {
  // The second frame begins once the first is shown (in a browser, in the next animation frame).
  if (late_sound_ && ++frames_begun_ == 2) {
    late_sound_->open();
    late_sound_ = nullptr;  // done with: the count stops here
  }
}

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
  auto sound = std::make_unique<LateSound>(*m->clock_, data.sounds, settings.volume);
  m->late_sound_ = sound.get();
  m->audio_ = std::move(sound);
  return m;
}

}  // namespace app
