// The window's machine as the game assembles it from the settings: the bindings reach the
// window's keys, pausing on focus loss holds the game only when it is on, and the title shows.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/machine.hpp"
#include "engine/keyboard.hpp"
#include "run_game.hpp"
#include "sim/harness.hpp"

namespace {

namespace vk = engine::vk;

// Builds a muted machine on SDL's dummy video driver, so no display is needed. A failure is only
// recorded here, since ASSERT cannot be used in a function that returns a value; callers must
// check the pointer before using it.
std::unique_ptr<app::Machine> window(const app::WindowSettings& settings) {
  sim::set_env("SDL_VIDEODRIVER", "dummy");
  std::string error;
  app::WindowSettings quiet = settings;
  quiet.mute = true;
  auto m = app::windowed_machine(sim::shipped_data(), nullptr, quiet, error);
  EXPECT_TRUE(m) << error;
  return m;
}

// Queues a key event as SDL would deliver it, with both the physical place and the label filled
// in. Nothing reaches a Keyboard until the machine's input is polled.
void push_key(bool down, SDL_Scancode place, SDL_Keycode label) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = place;
  e.key.keysym.sym = label;
  SDL_PushEvent(&e);
}

void push_window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_PushEvent(&e);
}

TEST(Machine, TheSettingsBindingsDriveTheWindowsKeys) {
  app::WindowSettings settings;
  // Bindings add to the default keys, and -1 takes a key's action away: J joins the arrows and
  // WASD, while R drops out of the help text checked below.
  settings.bindings = {{"J", vk::up}, {"left shift", vk::space}, {"R", -1}};
  auto m = window(settings);
  ASSERT_TRUE(m);
  engine::Keyboard keyboard;
  push_key(true, SDL_SCANCODE_J, SDLK_j);
  push_key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  push_key(true, SDL_SCANCODE_R, SDLK_r);
  // Polling passes the queued events to the keyboard, and sampling then makes the snapshot that
  // held() reads, so the order matters.
  m->input().poll(1, keyboard);
  keyboard.sample();
  EXPECT_TRUE(keyboard.held(vk::up));
  EXPECT_TRUE(keyboard.held(vk::space));
  EXPECT_FALSE(keyboard.held('R')) << "R is bound to none";
  EXPECT_EQ(m->keys(), "arrows/WASD/J move, Space/Left Shift focus, P full screen, Esc quit");
}

TEST(Machine, OnlyWithPausingOnItDoesALostFocusHoldTheGame) {
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "pausing" : "not pausing");
    app::WindowSettings settings;
    settings.pause_on_focus_loss = pause;
    auto m = window(settings);
    ASSERT_TRUE(m);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    // The focus has to come back from another thread, because the call below blocks this one while
    // it holds the game.
    std::thread back([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    int asked = 0;
    const auto start = std::chrono::steady_clock::now();
    // The callback returns false each time, so only the regained focus ends the wait.
    m->hold_while_unfocused([&asked] {
      ++asked;
      return false;
    });
    const auto held = std::chrono::steady_clock::now() - start;
    // Joined on both paths: without pausing the hold returns at once, and the thread must still
    // push its event before the machine goes away.
    back.join();
    if (pause) {
      // Less than the 300 ms sleep, because the clock starts slightly after the thread does.
      EXPECT_GE(held, std::chrono::milliseconds(250));
      EXPECT_GT(asked, 0);
    } else {
      EXPECT_EQ(asked, 0) << "it did not wait at all";
    }
  }
}

// The sound device opens as the second frame begins, not before the first: a sound the game
// started before it (the music, at the room's start) plays on the mixer then, while one that has
// ended by then does not, and the answers stay the same across the change.
TEST(Machine, TheSoundOpensOnceTheFirstFrameIsShown) {
  // Not built through window(), which mutes the machine; this test needs sound, on SDL's dummy
  // audio driver.
  sim::set_env("SDL_VIDEODRIVER", "dummy");
  sim::set_env("SDL_AUDIODRIVER", "dummy");
  const engine::GameData& data = sim::shipped_data();
  std::string error;
  auto m = app::windowed_machine(data, nullptr, {}, error);
  ASSERT_TRUE(m) << error;
  int music = -1, fail = -1;
  for (std::size_t i = 0; i < data.sounds.size(); ++i) {
    if (data.sounds[i].name == "snd_music")
      music = static_cast<int>(i);
    if (data.sounds[i].name == "snd_fail")
      fail = static_cast<int>(i);
  }
  ASSERT_GE(music, 0);
  ASSERT_GE(fail, 0);
  engine::Audio& audio = m->platform(m->input()).audio;
  audio.play(music, 20, true);
  audio.play(fail, 20, false);
  // Outlasts the fail sound by 20 ms, so it has ended before the device opens.
  std::this_thread::sleep_for(std::chrono::nanoseconds(data.sounds[fail].length_ns) +
                              std::chrono::milliseconds(20));
  m->frame_begins();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "opened before the first frame";
  EXPECT_TRUE(audio.is_playing(music));
  EXPECT_FALSE(audio.is_playing(fail));
  m->frame_begins();
  ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "not open as the second frame begins";
  EXPECT_TRUE(audio.is_playing(music)) << "the music was not started on the mixer";
  EXPECT_FALSE(audio.is_playing(fail)) << "an ended sound was started again";
  audio.play(fail, 20, false);
  EXPECT_TRUE(audio.is_playing(fail));
  // Destroyed early so that the closing of the audio subsystem can be checked.
  m.reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the mixer was left open";
}

TEST(Machine, TheTitleIsTheWindows) {
  auto m = window({});
  ASSERT_TRUE(m);
  m->set_title("Driftmark - best 2.47");
  // SDL numbers windows from 1, so this expects the machine's window to be the first.
  SDL_Window* w = SDL_GetWindowFromID(1);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Driftmark - best 2.47");
  EXPECT_EQ(m->keys(), "arrows/WASD move, Space focus, R restart, P full screen, Esc quit")
      << "SDL's dummy keyboard is a US one";
}

}  // namespace
