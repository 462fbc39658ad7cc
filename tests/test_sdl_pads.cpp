// Pads through SDL's game controllers, with virtual pads: every control as a key, the stick
// around its thresholds, two pads at once, a pad pulled out mid-press, pads plugged in before and
// after the start, and the extra mappings of the data directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/keyboard.hpp"
#include "platform/keys/key_sources.hpp"
#include "platform/sdl/pads.hpp"
#include "run_game.hpp"
#include "virtual_pad.hpp"

namespace {

namespace fs = std::filesystem;
namespace vk = engine::vk;
using platform::keys::KeyChange;
using testing_support::VirtualPad;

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
  const fs::path file = testing_support::temp_path("gamecontrollerdb.txt");
  const std::string guid_a = "03000000aaaa00000000000000000000";
  const std::string guid_b = "03000000bbbb00000000000000000000";
  std::ofstream(file) << "# extra pads\n"
                      << guid_a << ",Pad A,a:b0,b:b1,start:b7,platform:" << SDL_GetPlatform()
                      << ",\n"
                      << guid_b << ",Pad B,a:b0,platform:" << SDL_GetPlatform() << ",\n"
                      << "not a mapping\n";
  setenv("SDL_GAMECONTROLLERCONFIG", (guid_b + ",Pad B from the environment,a:b3,").c_str(), 1);
  std::string error;
  ASSERT_TRUE(platform::sdl::Pads::load_mappings(file, error)) << error;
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
  }
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  fs::remove(file);
}

TEST(SdlPadMappings, AMissingFileIsNoneAndAnUnusableOneIsOneLine) {
  std::string error;
  EXPECT_TRUE(platform::sdl::Pads::load_mappings(testing_support::temp_path("none.txt"), error));
  const fs::path dir = testing_support::temp_path("db-dir");
  fs::create_directories(dir);
  EXPECT_FALSE(platform::sdl::Pads::load_mappings(dir, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  const fs::path big = testing_support::temp_path("db-big.txt");
  std::ofstream(big) << std::string(platform::sdl::Pads::kMaxMappingsBytes + 1, '#');
  EXPECT_FALSE(platform::sdl::Pads::load_mappings(big, error));
  EXPECT_NE(error.find("larger than 4 MiB"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  fs::remove(dir);
  fs::remove(big);
}

}  // namespace
