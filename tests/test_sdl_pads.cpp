// Pads through SDL's game controllers, with virtual pads: every control as a key, the stick
// around its thresholds, two pads at once, a pad pulled out mid-press, pads plugged in before and
// after the start, and the extra mappings of the data directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/replay.hpp"
#include "content/names.hpp"
#include "content/pad_mappings.hpp"
#include "engine/keyboard.hpp"
#include "platform/keys/key_sources.hpp"
#include "platform/sdl/display.hpp"
#include "platform/sdl/events.hpp"
#include "platform/sdl/pads.hpp"
#include "record/input_script.hpp"
#include "record/trace.hpp"
#include "run_game.hpp"
#include "sim/harness.hpp"
#include "virtual_pad.hpp"

namespace {

namespace fs = std::filesystem;
namespace vk = engine::vk;
using platform::keys::KeyChange;
using sim::VirtualPad;

constexpr int kR = 'R';

// SDL's pads and a record of the key changes they made.
class SdlPads : public testing::Test {
 protected:
  void SetUp() override {
    // No window here; with one, SDL would read pads only while it has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Started first so that a test can plug pads in before the pads start.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

  void start() {
    std::string error;
    ASSERT_TRUE(pads_.open(error)) << error;
  }
  // Takes SDL's events; returns the key changes they made.
  std::vector<KeyChange> pump() {
    std::vector<KeyChange> out;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0)
      pads_.handle(e, sources_, out);
    return out;
  }
  bool held(int key) const { return sources_.held()[static_cast<std::size_t>(key)]; }

  platform::sdl::Pads pads_;
  platform::keys::KeySources sources_;
};

std::vector<KeyChange> changes(std::initializer_list<KeyChange> list) {
  return list;
}

TEST_F(SdlPads, EveryButtonGivesItsKeyByPosition) {
  start();
  VirtualPad pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  pump();
  ASSERT_EQ(pads_.count(), 1u);
  const struct {
    SDL_GameControllerButton button;
    int key;  // -1: none
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, vk::space},  // the south button, whatever its label
      {SDL_CONTROLLER_BUTTON_B, -1},
      {SDL_CONTROLLER_BUTTON_X, -1},
      {SDL_CONTROLLER_BUTTON_Y, -1},
      {SDL_CONTROLLER_BUTTON_BACK, -1},
      {SDL_CONTROLLER_BUTTON_GUIDE, -1},
      {SDL_CONTROLLER_BUTTON_START, kR},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, -1},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, -1},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, vk::space},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, vk::up},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, vk::down},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, vk::left},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, vk::right},
  };
  for (const auto& c : cases) {
    pad.button(c.button, true);
    const auto down = pump();
    pad.button(c.button, false);
    const auto up = pump();
    if (c.key < 0) {
      EXPECT_TRUE(down.empty() && up.empty()) << "button " << c.button;
    } else {
      EXPECT_EQ(down, changes({{c.key, true}})) << "button " << c.button;
      EXPECT_EQ(up, changes({{c.key, false}})) << "button " << c.button;
    }
  }
  pad.trigger(true);
  EXPECT_EQ(pump(), changes({{vk::space, true}}));
  pad.trigger(false);
  EXPECT_EQ(pump(), changes({{vk::space, false}}));
  // Back, then Start: Escape, and no restart on the way.
  pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(pump(), changes({{vk::escape, true}}));
}

TEST_F(SdlPads, TheStickAroundItsThresholds) {
  using platform::keys::kAxisOff;
  using platform::keys::kAxisOn;
  start();
  VirtualPad pad;
  pump();
  const struct {
    SDL_GameControllerAxis axis;
    int value;
    int key;  // the arrow held after the move; -1: none
  } steps[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, kAxisOn - 1, -1},
      {SDL_CONTROLLER_AXIS_LEFTX, kAxisOn, vk::right},
      {SDL_CONTROLLER_AXIS_LEFTX, kAxisOff, vk::right},
      {SDL_CONTROLLER_AXIS_LEFTX, kAxisOff - 1, -1},
      {SDL_CONTROLLER_AXIS_LEFTX, -kAxisOn, vk::left},
      {SDL_CONTROLLER_AXIS_LEFTX, -kAxisOff, vk::left},
      {SDL_CONTROLLER_AXIS_LEFTX, 0, -1},
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, vk::up},
      {SDL_CONTROLLER_AXIS_LEFTY, -(kAxisOff - 1), -1},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, vk::down},
      {SDL_CONTROLLER_AXIS_LEFTY, 0, -1},
      {SDL_CONTROLLER_AXIS_RIGHTX, 32767, -1},
      {SDL_CONTROLLER_AXIS_RIGHTY, 32767, -1},
  };
  for (const auto& s : steps) {
    pad.axis(s.axis, s.value);
    pump();
    for (int key : {vk::left, vk::right, vk::up, vk::down})
      EXPECT_EQ(held(key), key == s.key)
          << "axis " << s.axis << " at " << s.value << ", key " << key;
  }
}

TEST_F(SdlPads, TwoPadsHoldTheSameKeyUntilBothLetGo) {
  start();
  VirtualPad a, b;
  pump();
  ASSERT_EQ(pads_.count(), 2u);
  a.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(pump(), changes({{vk::space, true}}));
  b.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  EXPECT_TRUE(pump().empty());
  a.button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_TRUE(pump().empty());
  EXPECT_TRUE(held(vk::space));
  b.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  EXPECT_EQ(pump(), changes({{vk::space, false}}));
}

TEST_F(SdlPads, APadPulledOutMidPressLetsGo) {
  start();
  VirtualPad a, b;
  pump();
  a.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  a.button(SDL_CONTROLLER_BUTTON_A, true);
  b.button(SDL_CONTROLLER_BUTTON_A, true);
  pump();
  a.unplug();
  EXPECT_EQ(pump(), changes({{vk::left, false}})) << "Space is still held on the other pad";
  EXPECT_EQ(pads_.count(), 1u);
  EXPECT_TRUE(held(vk::space));
}

TEST_F(SdlPads, PadsPluggedInBeforeTheStartAndDuringPlayAreBothRead) {
  VirtualPad before;
  before.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  start();
  EXPECT_EQ(pump(), changes({{vk::up, true}})) << "held when the pads started";
  VirtualPad later;
  later.button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(pump(), changes({{kR, true}}));
  EXPECT_EQ(pads_.count(), 2u);
  later.unplug();
  later.unplug();
  EXPECT_EQ(pump(), changes({{kR, false}}));
  VirtualPad again;
  again.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(pump(), changes({{vk::space, true}}));
  EXPECT_EQ(pads_.count(), 2u);
}

TEST_F(SdlPads, FocusLossLetsGoUntilTheControlIsPressedAgain) {
  start();
  VirtualPad pad;
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pump();
  sources_.release_all();
  pads_.release_all();
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(pump(), changes({{vk::right, true}})) << "Space stays let go";
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_TRUE(pump().empty());
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(pump(), changes({{vk::space, true}}));
}

// The data directory's gamecontrollerdb.txt is read before the pads start; SDL_GAMECONTROLLERCONFIG
// wins over it for the same pad.
TEST(SdlPadMappings, TheDataDirectorysMappingsAndTheEnvironmentsAreBothHonoured) {
  const fs::path file = sim::temp_path("gamecontrollerdb.txt");
  const std::string guid_a = "03000000aaaa00000000000000000000";
  const std::string guid_b = "03000000bbbb00000000000000000000";
  std::ofstream(file) << "# extra pads\n"
                      << guid_a << ",Pad A,a:b0,b:b1,start:b7,platform:" << SDL_GetPlatform()
                      << ",\n"
                      << guid_b << ",Pad B,a:b0,platform:" << SDL_GetPlatform() << ",\n"
                      << "not a mapping\n";
  // SDL's own environment calls, which work the same on every system SDL runs on.
  SDL_setenv("SDL_GAMECONTROLLERCONFIG", (guid_b + ",Pad B from the environment,a:b3,").c_str(), 1);
  std::string error;
  content::PadMappings mappings;
  ASSERT_TRUE(
      content::read_pad_mappings(file, platform::sdl::Pads::platform_name(), mappings, error))
      << error;
  ASSERT_TRUE(platform::sdl::Pads::add_mappings(mappings.text, error)) << error;
  {
    platform::sdl::Pads pads;
    ASSERT_TRUE(pads.open(error)) << error;
    auto mapping = [](const std::string& guid) {
      char* m = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid.c_str()));
      const std::string s = m != nullptr ? m : "";
      SDL_free(m);
      return s;
    };
    EXPECT_NE(mapping(guid_a).find("Pad A,a:b0,b:b1,start:b7"), std::string::npos)
        << mapping(guid_a);
    EXPECT_NE(mapping(guid_b).find("from the environment,a:b3"), std::string::npos)
        << mapping(guid_b);
    // Face buttons by place on Nintendo pads too, where SDL would otherwise go by label.
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, SDL_TRUE));
  }
  SDL_setenv("SDL_GAMECONTROLLERCONFIG", "", 1);
  fs::remove(file);
}

TEST(SdlPadMappings, AMissingFileIsNoneAndAnUnusableOneIsOneLine) {
  std::string error;
  content::PadMappings mappings;
  const char* system = platform::sdl::Pads::platform_name();
  EXPECT_TRUE(content::read_pad_mappings(sim::temp_path("none.txt"), system, mappings, error));
  EXPECT_EQ(mappings.count, 0u);
  const fs::path dir = sim::temp_path("db-dir");
  fs::create_directories(dir);
  EXPECT_FALSE(content::read_pad_mappings(dir, system, mappings, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  const fs::path big = sim::temp_path("db-big.txt");
  std::ofstream(big) << std::string(content::kMaxPadMappingsBytes + 1, '#');
  EXPECT_FALSE(content::read_pad_mappings(big, system, mappings, error));
  EXPECT_NE(error.find("larger than 4 MiB"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  fs::remove(dir);
  fs::remove(big);
}

// SDL looks every new mapping up among all it has, so its time grows with the square of their
// number (40,000 took most of a minute). What it is handed is what it would keep: this system's
// lines, a pad's last line in place of all of its lines, and no more than 5,000 pads.
TEST(SdlPadMappings, SdlIsHandedEachPadOnceAndAtMostFiveThousand) {
  const std::string system = platform::sdl::Pads::platform_name();
  auto line = [&](int pad, const std::string& name, const std::string& on) {
    char guid[33];
    std::snprintf(guid, sizeof guid, "03000000%08x0000000000000000", static_cast<unsigned>(pad));
    return std::string(guid) + "," + name + ",a:b0,b:b1,platform:" + on + ",\n";
  };
  std::string many_times;  // 40,000 lines of 100 pads, each pad's last line naming it "last"
  for (int i = 0; i < 40000; ++i)
    many_times += line(i % 100, i >= 39900 ? "last" : "earlier", system);
  std::string many_pads;
  for (int i = 0; i <= static_cast<int>(content::kMaxPadMappings); ++i)
    many_pads += line(i, "Pad", system);
  std::string lower_case = system;
  for (char& c : lower_case)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string text;
    std::size_t handed;  // lines handed to SDL
    const char* why;     // null: taken
  };
  const Case cases[] = {
      {"a_pad_named_twice_keeps_its_last_line",
       line(1, "first", system) + line(2, "other", system) + line(1, "last", system), 2, nullptr},
      {"other_systems_and_no_system_are_left_out",
       line(1, "Pad", "Not" + system) + "03000000aaaa00000000000000000000,Pad,a:b0,\n" +
           line(2, "Pad", lower_case) + "# a comment\n\nnot a mapping\n",
       1, nullptr},
      {"forty_thousand_lines_of_a_hundred_pads", many_times, 100, nullptr},
      {"five_thousand_pads", many_pads.substr(0, many_pads.rfind("03000000")),
       content::kMaxPadMappings, nullptr},
      {"one_pad_more", many_pads, 0, "maps more than 5000 pads for "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content::PadMappings mappings;
    std::string error;
    const bool ok = content::pad_mappings_for(c.text, system, mappings, error);
    if (c.why != nullptr) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(std::string(c.why) + system), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(mappings.count, c.handed);
    EXPECT_EQ(
        static_cast<std::size_t>(std::count(mappings.text.begin(), mappings.text.end(), '\n')),
        c.handed);
  }
  // SDL takes a pad's last line, as it would have from the whole file.
  content::PadMappings mappings;
  std::string error;
  ASSERT_TRUE(content::pad_mappings_for(many_times, system, mappings, error)) << error;
  ASSERT_TRUE(platform::sdl::Pads::add_mappings(mappings.text, error)) << error;
  // Pad 99's.
  char* m = SDL_GameControllerMappingForGUID(
      SDL_JoystickGetGUIDFromString("03000000000000630000000000000000"));
  const std::string mapping = m != nullptr ? m : "";
  SDL_free(m);
  EXPECT_NE(mapping.find(",last,"), std::string::npos) << mapping;
}

}  // namespace

namespace {

// The whole game in a window (SDL's dummy video driver), its keys from the window's events and
// virtual pads, its run recorded; frames as fast as they come.
class PadPlaysTheGame : public testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // The dummy window never gets the focus, and SDL reads pads only for a focused window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    std::string error;
    display_ = platform::sdl::Display::open(640, 360, error);
    ASSERT_TRUE(display_) << error;
  }
  void TearDown() override {
    game_.reset();
    recorder_.reset();
    input_.reset();
    pads_.reset();
    display_.reset();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // Starts the pads (the ones plugged in so far are there from the first frame) and the game.
  void start() {
    pads_ = std::make_unique<platform::sdl::Pads>();
    std::string error;
    ASSERT_TRUE(pads_->open(error)) << error;
    display_->events().use_pads(pads_.get());
    input_ = std::make_unique<platform::sdl::Input>(display_->events());
    recorder_ = std::make_unique<app::RecordingInput>(*input_);
    game_ = std::make_unique<sim::Harness>(
        std::nullopt, sim::Harness::Devices{nullptr, nullptr, recorder_.get(), display_.get()},
        kSeed);
    game_->engine().on_frame_end = [this](const engine::Engine& e) {
      app::append_trace_line(trace_, e);
      change_ = e.change();
    };
  }
  // Runs n frames; false if the game ended on the way.
  bool frames(int n) {
    for (int i = 0; i < n; ++i) {
      if (!game_->frame())
        return false;
    }
    return true;
  }
  const engine::Instance& player() const { return game_->one(content::obj_player); }

  static constexpr std::uint64_t kSeed = 7;
  std::unique_ptr<platform::sdl::Display> display_;
  std::unique_ptr<platform::sdl::Pads> pads_;
  std::unique_ptr<platform::sdl::Input> input_;
  std::unique_ptr<app::RecordingInput> recorder_;
  std::unique_ptr<sim::Harness> game_;
  std::string trace_;
  engine::Change change_ = engine::Change::none;  // of the last frame
};

TEST_F(PadPlaysTheGame, MoveFocusHotPlugRestartAndQuitAndTheRecordingReplaysIt) {
  VirtualPad first;
  ASSERT_TRUE(first.plugged()) << SDL_GetError();
  start();
  ASSERT_TRUE(frames(5));
  const float x0 = player().x, y0 = player().y;

  // The d-pad moves.
  first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  ASSERT_TRUE(frames(10));
  EXPECT_GT(player().x, x0);
  EXPECT_EQ(player().y, y0);
  first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  ASSERT_TRUE(frames(1));
  const float x1 = player().x;
  ASSERT_TRUE(frames(3));
  EXPECT_EQ(player().x, x1) << "let go: the player stands";

  // The south button focuses: stamina drains.
  first.button(SDL_CONTROLLER_BUTTON_A, true);
  ASSERT_TRUE(frames(10));
  EXPECT_LT(game_->stam(), 1.0);
  first.button(SDL_CONTROLLER_BUTTON_A, false);
  ASSERT_TRUE(frames(1));
  const double stam = game_->stam();
  ASSERT_TRUE(frames(3));
  EXPECT_EQ(game_->stam(), stam);

  // A pad plugged in during play moves the player with its stick; pulled out mid-push, the
  // player stops.
  {
    VirtualPad second;
    second.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    ASSERT_TRUE(frames(10));
    EXPECT_LT(player().y, y0);
    EXPECT_EQ(pads_->count(), 2u);
  }
  ASSERT_TRUE(frames(1));
  const float y1 = player().y;
  ASSERT_TRUE(frames(3));
  EXPECT_EQ(player().y, y1) << "the pad that held Up is gone";
  EXPECT_EQ(pads_->count(), 1u);

  // Start restarts; Back with Start quits.
  first.button(SDL_CONTROLLER_BUTTON_START, true);
  ASSERT_TRUE(frames(1));
  EXPECT_EQ(change_, engine::Change::restart);
  ASSERT_TRUE(frames(1));
  EXPECT_EQ(player().x, x0);
  first.button(SDL_CONTROLLER_BUTTON_START, false);
  ASSERT_TRUE(frames(1));
  first.button(SDL_CONTROLLER_BUTTON_BACK, true);
  ASSERT_TRUE(frames(5)) << "Back alone does not quit";
  first.button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_FALSE(frames(5));
  EXPECT_EQ(change_, engine::Change::end);

  // The recording holds the keys the pads made, and replays the same run, line for line.
  const std::string script = app::to_script(kSeed, recorder_->events());
  EXPECT_NE(script.find("down Right"), std::string::npos) << script;
  EXPECT_NE(script.find("down Escape"), std::string::npos) << script;
  app::Script parsed;
  std::string error;
  ASSERT_TRUE(app::parse_script(script, parsed, error)) << error;
  app::ScriptInput keys(parsed.events);
  sim::Harness replay(std::nullopt, sim::Harness::Devices{nullptr, nullptr, &keys}, parsed.seed);
  std::string replayed;
  replay.engine().on_frame_end = [&replayed](const engine::Engine& e) {
    app::append_trace_line(replayed, e);
  };
  while (replay.frame()) {
  }
  EXPECT_EQ(replayed, trace_);
}

// Losing the window's focus lets go of what the pads hold, as of the keyboard's keys.
TEST_F(PadPlaysTheGame, FocusLossStopsThePlayer) {
  VirtualPad pad;
  start();
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  ASSERT_TRUE(frames(5));
  SDL_Event lost;
  SDL_zero(lost);
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&lost);
  ASSERT_TRUE(frames(1));
  const float x = player().x;
  ASSERT_TRUE(frames(5));
  EXPECT_EQ(player().x, x);
  // Let go and pressed again, the d-pad moves the player once more.
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  ASSERT_TRUE(frames(1));
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  ASSERT_TRUE(frames(3));
  EXPECT_LT(player().x, x);
}

}  // namespace
