// The keyboard through SDL's events, as other layouts deliver them: the movement keys by their
// place, the rest by their label, the player's bindings first, and recordings that keep the
// game's own keys.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/replay.hpp"
#include "app/script_in_window.hpp"
#include "engine/keyboard.hpp"
#include "platform/sdl/display.hpp"
#include "platform/sdl/events.hpp"
#include "platform/sdl/key_map.hpp"
#include "record/input_script.hpp"
#include "run_game.hpp"

namespace {

namespace vk = engine::vk;
using platform::sdl::KeyMap;

// Every key the game answers to.
const int kGameKeys[] = {'W',      'A',       'S',       'D', vk::up, vk::down,
                         vk::left, vk::right, vk::space, 'R', 'P',    vk::escape};

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::set_env("SDL_VIDEODRIVER", "dummy");
    std::string error;
    display_ = platform::sdl::Display::open(640, 360, error);
    ASSERT_TRUE(display_) << error;
  }

  static void push(bool down, SDL_Scancode scancode, SDL_Keycode keycode) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = keycode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void focus_lost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // The game's keys held once the events so far are taken, as the frame samples them.
  std::vector<int> held() {
    display_->events().pump();
    display_->events().deliver(keyboard_);
    return sampled();
  }
  // The game's keys held once the keyboard samples what it was given, as a frame does.
  std::vector<int> sampled() {
    keyboard_.sample();
    std::vector<int> out;
    for (int k : kGameKeys)
      if (keyboard_.held(k))
        out.push_back(k);
    return out;
  }

  std::unique_ptr<platform::sdl::Display> display_;
  engine::Keyboard keyboard_;
};

// What SDL reports for a key: its place (scancode, named after the US layout) and its label on
// the player's layout (keycode).
struct Press {
  const char* layout;
  SDL_Scancode place;
  SDL_Keycode label;
  int game_key;  // -1: none of the game's keys
};

TEST_F(Keys, MovementCountsByPlaceAndEveryOtherKeyByItsLabel) {
  const Press presses[] = {
      {"US", SDL_SCANCODE_W, SDLK_w, 'W'},
      {"US", SDL_SCANCODE_A, SDLK_a, 'A'},
      {"US", SDL_SCANCODE_R, SDLK_r, 'R'},
      {"US", SDL_SCANCODE_UP, SDLK_UP, vk::up},
      {"US", SDL_SCANCODE_SPACE, SDLK_SPACE, vk::space},
      // AZERTY: Z Q S D sit where W A S D are; its A and W, elsewhere, move nothing.
      {"AZERTY", SDL_SCANCODE_W, SDLK_z, 'W'},
      {"AZERTY", SDL_SCANCODE_A, SDLK_q, 'A'},
      {"AZERTY", SDL_SCANCODE_S, SDLK_s, 'S'},
      {"AZERTY", SDL_SCANCODE_D, SDLK_d, 'D'},
      {"AZERTY", SDL_SCANCODE_Q, SDLK_a, -1},
      {"AZERTY", SDL_SCANCODE_Z, SDLK_w, -1},
      {"AZERTY", SDL_SCANCODE_R, SDLK_r, 'R'},
      {"AZERTY", SDL_SCANCODE_P, SDLK_p, 'P'},
      {"AZERTY", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, vk::escape},
      // Dvorak: comma A O E move; R and P are where their labels are.
      {"Dvorak", SDL_SCANCODE_W, SDLK_COMMA, 'W'},
      {"Dvorak", SDL_SCANCODE_S, SDLK_o, 'S'},
      {"Dvorak", SDL_SCANCODE_D, SDLK_e, 'D'},
      {"Dvorak", SDL_SCANCODE_O, SDLK_r, 'R'},
      {"Dvorak", SDL_SCANCODE_R, SDLK_p, 'P'},
      {"Dvorak", SDL_SCANCODE_COMMA, SDLK_w, -1},
      // Colemak's R sits where S is: there it moves (bind another key to restart).
      {"Colemak", SDL_SCANCODE_S, SDLK_r, 'S'},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(std::string(p.layout) + " " + SDL_GetScancodeName(p.place));
    push(true, p.place, p.label);
    const std::vector<int> expected =
        p.game_key < 0 ? std::vector<int>{} : std::vector<int>{p.game_key};
    EXPECT_EQ(held(), expected);
    push(false, p.place, p.label);
    EXPECT_EQ(held(), std::vector<int>{});
  }
}

TEST_F(Keys, BindingsComeFirstAndAKeyGoesUpAsTheGameKeyItWentDownAs) {
  KeyMap map;
  map.bind(SDLK_z, vk::space);  // AZERTY's Z, where W is, focuses
  map.bind(SDLK_j, vk::up);     // J moves up beside the arrow
  map.bind(SDLK_ESCAPE, -1);    // Escape quits no more
  map.bind(SDLK_j, vk::down);   // the later binding of a label wins
  map.bind(SDLK_k, vk::down);
  display_->events().use_key_map(map);

  push(true, SDL_SCANCODE_W, SDLK_z);
  EXPECT_EQ(held(), std::vector<int>{vk::space});
  push(false, SDL_SCANCODE_W, SDLK_z);
  push(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  EXPECT_EQ(held(), std::vector<int>{});
  push(false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);

  // Two keys for one game key: it is held until the last of them goes up.
  push(true, SDL_SCANCODE_J, SDLK_j);
  push(true, SDL_SCANCODE_K, SDLK_k);
  EXPECT_EQ(held(), std::vector<int>{vk::down});
  push(false, SDL_SCANCODE_J, SDLK_j);
  EXPECT_EQ(held(), std::vector<int>{vk::down}) << "K still holds it";
  push(false, SDL_SCANCODE_K, SDLK_k);
  EXPECT_EQ(held(), std::vector<int>{});

  // The layout switched while a key was held: it goes up as what it went down as.
  push(true, SDL_SCANCODE_A, SDLK_a);
  EXPECT_EQ(held(), std::vector<int>{'A'});
  push(false, SDL_SCANCODE_A, SDLK_q);
  EXPECT_EQ(held(), std::vector<int>{});

  // Focus lost lets go of everything; the key's later up changes nothing.
  push(true, SDL_SCANCODE_D, SDLK_d);
  EXPECT_EQ(held(), std::vector<int>{'D'});
  focus_lost();
  EXPECT_EQ(held(), std::vector<int>{});
  push(false, SDL_SCANCODE_D, SDLK_d);
  push(true, SDL_SCANCODE_S, SDLK_s);
  EXPECT_EQ(held(), std::vector<int>{'S'});
  push(false, SDL_SCANCODE_S, SDLK_s);
  EXPECT_EQ(held(), std::vector<int>{});
}

// A recording holds the game's keys, not the keyboard's: AZERTY's Z Q, and a key bound to R,
// are recorded as W A and R, so the recording replays the same on any keyboard.
TEST_F(Keys, ARecordingKeepsTheGameKeysWhateverTheLayoutAndBindings) {
  KeyMap map;
  map.bind(SDLK_F5, 'R');
  display_->events().use_key_map(map);
  platform::sdl::Input window_keys(display_->events());
  app::RecordingInput recorder(window_keys);
  engine::Keyboard keyboard;
  push(true, SDL_SCANCODE_W, SDLK_z);
  recorder.poll(1, keyboard);
  push(false, SDL_SCANCODE_W, SDLK_z);
  push(true, SDL_SCANCODE_A, SDLK_q);
  recorder.poll(2, keyboard);
  push(false, SDL_SCANCODE_A, SDLK_q);
  push(true, SDL_SCANCODE_F5, SDLK_F5);
  recorder.poll(3, keyboard);
  std::vector<int> keys;
  for (const app::KeyEvent& e : recorder.events())
    if (e.kind != app::KeyEvent::Kind::up)
      keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<int>{'W', 'A', 'R'}));
}

// Pausing on focus loss: the wait takes events until the window has the focus again, is closed,
// or the game is told to stop; with the focus there it does not wait at all.
TEST_F(Keys, TheWaitForTheFocusEndsWithTheFocusTheCloseButtonOrAStop) {
  platform::sdl::Events& events = display_->events();
  auto never = [] { return false; };
  events.wait_for_focus(never);  // has the focus: returns at once
  EXPECT_TRUE(events.focused());

  auto window_event = [](Uint8 what, int after_ms) {
    return std::thread([what, after_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = what;
      SDL_PushEvent(&e);
    });
  };
  focus_lost();
  std::thread later = window_event(SDL_WINDOWEVENT_FOCUS_GAINED, 300);
  const auto start = std::chrono::steady_clock::now();
  events.wait_for_focus(never);
  const auto waited = std::chrono::steady_clock::now() - start;
  later.join();
  EXPECT_TRUE(events.focused());
  EXPECT_GE(waited, std::chrono::milliseconds(250)) << "it waited for the focus";

  // Told to stop (a signal): the wait ends though the window is still without the focus.
  focus_lost();
  int asked = 0;
  events.wait_for_focus([&asked] { return ++asked == 3; });
  EXPECT_FALSE(events.focused());
  EXPECT_EQ(asked, 3);

  // The close button.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  events.wait_for_focus(never);
  EXPECT_TRUE(events.quit());
  EXPECT_FALSE(events.focused());
}

// A script in a window: the window's keys, and its letting go of every key when it loses focus,
// never reach the game (a replay would go another way); its close button still ends the game.
TEST_F(Keys, AScriptInAWindowTakesNothingFromTheWindowButItsCloseButton) {
  app::ScriptInput script({{1, app::KeyEvent::Kind::down, 'D'}, {4, app::KeyEvent::Kind::up, 'D'}});
  app::ScriptInWindow input(display_->events(), script);
  auto held = [&](std::uint64_t frame) {
    input.poll(frame, keyboard_);
    return sampled();
  };
  EXPECT_EQ(held(1), std::vector<int>{'D'});
  push(true, SDL_SCANCODE_W, SDLK_w);
  EXPECT_EQ(held(2), std::vector<int>{'D'});
  focus_lost();
  EXPECT_EQ(held(3), std::vector<int>{'D'});
  EXPECT_FALSE(input.quit_requested());
  EXPECT_EQ(held(4), std::vector<int>{});
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
  held(5);
  EXPECT_TRUE(input.quit_requested());
}

// Names as a settings file writes them, any case; nothing for a name SDL does not know.
TEST(KeyNames, AKeyIsFoundByTheNameSdlGivesIt) {
  struct Case {
    const char* name;
    SDL_Keycode keycode;
  };
  const Case known[] = {{"J", SDLK_j},
                        {"j", SDLK_j},
                        {"Left Shift", SDLK_LSHIFT},
                        {"left shift", SDLK_LSHIFT},
                        {"Keypad 8", SDLK_KP_8},
                        {"Return", SDLK_RETURN},
                        {"Space", SDLK_SPACE},
                        {"F5", SDLK_F5}};
  for (const Case& c : known)
    EXPECT_EQ(platform::sdl::keycode_from_name(c.name), c.keycode) << c.name;
  for (const char* unknown : {"", "Shift", "Left  Shift", "NoSuchKey"})
    EXPECT_EQ(platform::sdl::keycode_from_name(unknown), std::nullopt) << unknown;
}

}  // namespace
