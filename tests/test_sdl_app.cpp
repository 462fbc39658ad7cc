// The executable on the SDL side: screenshots with and without a window, no display, no sound,
// and the installed game finding its data.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL.h>

#include "content/decode.hpp"
#include "platform/sdl/clock.hpp"
#include "platform/sdl/display.hpp"
#include "run_game.hpp"
#include "sim/harness.hpp"

namespace {

namespace fs = std::filesystem;

using sim::RunResult;
using sim::temp_path;

// Runs an executable with the given environment settings first.
RunResult run(const std::string& env, const std::string& exe, const std::string& args) {
  return sim::run_program(exe, args, env);
}

int line_count(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

engine::Image read_png(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  engine::Image img;
  std::string why;
  EXPECT_TRUE(content::decode_png(bytes, img, why)) << p << ": " << why;
  return img;
}

engine::Colour pixel(const engine::Image& img, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
  return engine::make_colour(img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]);
}

// A headless screenshot and one taken in a window (SDL's dummy video driver) are the same
// picture: the room at its own size, whatever the window's size.
TEST(App, AScreenshotIsTheRoomAtItsSizeWithOrWithoutAWindow) {
  const fs::path headless = temp_path("headless.png"), windowed = temp_path("windowed.png");
  const std::string args = "--seed 3 --frames 60 --screenshot ";
  RunResult r = run("", DRIFTMARK_EXE, "--headless " + args + headless.string());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", DRIFTMARK_EXE, args + windowed.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const engine::Image a = read_png(headless), b = read_png(windowed);
  // Waiting for the refresh (there is none to wait for on the dummy driver) draws the same.
  r = run("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", DRIFTMARK_EXE,
          "--vsync " + args + windowed.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_png(windowed).rgba == b.rgba) << "with --vsync";
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(a.height, 360);
  EXPECT_EQ(pixel(a, 32, 16), engine::c_blue);
  EXPECT_EQ(pixel(a, 31, 16), 0xF0F0F0) << "the room's background";
  EXPECT_EQ(b.width, a.width);
  EXPECT_EQ(b.height, a.height);
  EXPECT_TRUE(a.rgba == b.rgba) << "the window's picture differs from the headless one";
  fs::remove(headless);
  fs::remove(windowed);
}

TEST(App, NoDisplayIsOneLineAndStatus2) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows always has its desktop: there is no X11 or Wayland display to miss";
#endif
  // An X display that is not there and no Wayland: SDL would fall back to drawing nowhere.
  const RunResult r =
      run("WAYLAND_DISPLAY= SDL_VIDEODRIVER= DISPLAY=:9999", DRIFTMARK_EXE, "--frames 5");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(line_count(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

TEST(App, NoSoundDeviceIsOneLineAndTheGamePlaysOn) {
  const RunResult r =
      run("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no_such_driver", DRIFTMARK_EXE, "--frames 5");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_count(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("no sound"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("game.json"), std::string::npos) << "not the data file's fault";
}

// Muted, the game leaves the sound device alone: with a driver that cannot open, it has nothing
// to say, where at volume 0 it still tries and says so.
TEST(App, MutedTheSoundDeviceIsNeverOpened) {
  const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no_such_driver";
  struct Case {
    std::string args;
    bool tried;
  };
  for (const Case& c : {Case{"--frames 5", true}, Case{"--frames 5 --volume 0", true},
                        Case{"--frames 5 --mute", false}}) {
    const RunResult r = run(env, DRIFTMARK_EXE, c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.find("no sound") != std::string::npos, c.tried) << c.args << ": " << r.err;
    EXPECT_EQ(line_count(r.err), c.tried ? 1 : 0) << c.args << ": " << r.err;
  }
}

TEST(App, TheInstalledGameFindsItsDataWhereverTheTreeIsMoved) {
#if defined(_WIN32)
  GTEST_SKIP() << "cmake --install is a Linux program; the Windows tree is tested from its zip";
#endif
  const fs::path prefix = temp_path("prefix"), moved = temp_path("moved");
  const std::string install = std::string(CMAKE_COMMAND) + " --install " + BUILD_DIR +
                              " --prefix " + prefix.string() + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  // What a desktop finds under the game's id: its entry, its metainfo, its icon at each size.
  const std::string id = "io.github.driftmark.Driftmark";
  EXPECT_TRUE(fs::exists(prefix / "share/applications" / (id + ".desktop")));
  EXPECT_TRUE(fs::exists(prefix / "share/metainfo" / (id + ".metainfo.xml")));
  for (const char* size : {"64x64", "128x128", "256x256"})
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor" / size / "apps" / (id + ".png"))) << size;
  EXPECT_TRUE(fs::exists(prefix / "share/man/man6/driftmark.6.gz"));
  fs::rename(prefix, moved);
  const std::string exe = (moved / DRIFTMARK_INSTALL_BINDIR / "driftmark").string();
  RunResult r = run("", exe, "--headless --frames 5");
  EXPECT_EQ(r.status, 0) << r.err;
  // --data wins over the installed directory.
  r = run("", exe, "--headless --frames 5 --data " + temp_path("nowhere").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
  fs::remove_all(moved);
}

// Render targets lost on a full-screen switch (or the whole device lost): the frozen picture
// comes back as it was, not black.
TEST(App, ALostRenderTargetIsMadeAgainWithTheLastFrame) {
  sim::set_env("SDL_VIDEODRIVER", "dummy");
  std::string error;
  auto display = platform::sdl::Display::open(640, 360, error);
  ASSERT_TRUE(display) << error;
  sim::Harness game(std::nullopt, sim::Harness::Devices{nullptr, &display->canvas()});
  game.frames(30);
  engine::Image before, after;
  ASSERT_TRUE(display->canvas().read_pixels(before, error)) << error;
  EXPECT_EQ(pixel(before, 32, 16), engine::c_blue);
  display->canvas().targets_lost();
  ASSERT_TRUE(display->canvas().read_pixels(after, error)) << error;
  EXPECT_TRUE(after.rgba == before.rgba) << "after the targets were lost";
  display->canvas().device_lost();
  ASSERT_TRUE(display->canvas().read_pixels(after, error)) << error;
  EXPECT_TRUE(after.rgba == before.rgba) << "after the device was lost";
  // Full screen and back on a display that may not switch: no crash, and the picture stays.
  display->set_fullscreen(true);
  display->set_fullscreen(false);
  ASSERT_TRUE(display->canvas().read_pixels(after, error)) << error;
  EXPECT_TRUE(after.rgba == before.rgba);
}

// The window opens at the asked number of times the room, as far as the screen holds it (SDL's
// dummy display is 1024x768), and never smaller than the room.
TEST(App, TheWindowOpensAtTheAskedScaleClampedToTheScreen) {
  sim::set_env("SDL_VIDEODRIVER", "dummy");
  struct Case {
    int room_width, room_height, scale, width, height;
  };
  const Case cases[] = {
      {100, 50, 1, 100, 50},   {100, 50, 3, 300, 150},    {100, 50, 16, 1000, 500},
      {640, 360, 2, 640, 360}, {2000, 100, 2, 2000, 100},
  };
  for (const Case& c : cases) {
    std::string error;
    auto display =
        platform::sdl::Display::open(c.room_width, c.room_height, error, false, false, c.scale);
    ASSERT_TRUE(display) << error;
    int w = 0, h = 0;
    SDL_GetWindowSize(display->sdl_window(), &w, &h);
    EXPECT_EQ(w, c.width) << c.room_width << "x" << c.room_height << " at " << c.scale;
    EXPECT_EQ(h, c.height) << c.room_width << "x" << c.room_height << " at " << c.scale;
  }
}

// With vsync the window keeps when each present was asked for and when it returned, on the
// clock the engine paces by, so the engine can tell how long the display's refresh lasts.
TEST(App, WithVsyncTheWindowTimesEveryPresent) {
  sim::set_env("SDL_VIDEODRIVER", "dummy");
  std::string error;
  auto display = platform::sdl::Display::open(640, 360, error);
  ASSERT_TRUE(display) << error;
  EXPECT_EQ(display->vsync(), nullptr) << "the game paces itself unless asked";
  display.reset();
  display = platform::sdl::Display::open(640, 360, error, false, true);
  ASSERT_TRUE(display) << error;
  engine::Vsync* vsync = display->vsync();
  ASSERT_NE(vsync, nullptr);
  const std::int64_t before = platform::sdl::steady_now_ns();
  EXPECT_TRUE(vsync->present_again()) << "the black picture, before the first frame";
  sim::Harness game(std::nullopt, sim::Harness::Devices{nullptr, &display->canvas()});
  game.frames(3);
  EXPECT_TRUE(vsync->present_again());
  std::vector<engine::Present> presents;
  vsync->take_presents(presents);
  ASSERT_EQ(presents.size(), 5u);
  std::int64_t last = before;
  for (const engine::Present& p : presents) {
    EXPECT_LE(last, p.asked_ns);
    EXPECT_LE(p.asked_ns, p.returned_ns);
    last = p.returned_ns;
  }
  EXPECT_LE(last, platform::sdl::steady_now_ns());
  vsync->take_presents(presents);
  EXPECT_TRUE(presents.empty());
  vsync->wait_for_blank(false);
  EXPECT_TRUE(vsync->present_again());
}

// Minimised, shrunk to a pixel, stretched to another shape and restored: the game runs on through
// all of it, and the room's picture is the one a run with no window at all draws.
TEST(App, AMinimisedOrResizedWindowKeepsTheGameRunningAndThePictureRight) {
  sim::set_env("SDL_VIDEODRIVER", "dummy");
  std::string error;
  auto display = platform::sdl::Display::open(640, 360, error);
  ASSERT_TRUE(display) << error;
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  sim::Harness game(std::nullopt, sim::Harness::Devices{nullptr, &display->canvas()});
  auto window_event = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      display->events().pump();
      game.frame();
    }
  };
  run(10);
  window_event(SDL_WINDOWEVENT_MINIMIZED);
  run(10);
  SDL_SetWindowSize(window, 1, 1);
  run(10);
  window_event(SDL_WINDOWEVENT_RESTORED);
  SDL_SetWindowSize(window, 1500, 200);
  run(10);
  display->set_fullscreen(true);
  run(5);
  display->set_fullscreen(false);
  SDL_SetWindowSize(window, 1280, 720);
  run(5);
  EXPECT_EQ(game.engine().frame(), 50u);

  auto offscreen = platform::sdl::Canvas::offscreen(640, 360, error);
  ASSERT_TRUE(offscreen) << error;
  sim::Harness alone(std::nullopt, sim::Harness::Devices{nullptr, offscreen.get()});
  alone.frames(50);
  engine::Image windowed, headless;
  ASSERT_TRUE(display->canvas().read_pixels(windowed, error)) << error;
  ASSERT_TRUE(offscreen->read_pixels(headless, error)) << error;
  EXPECT_EQ(pixel(windowed, 32, 16), engine::c_blue);
  EXPECT_TRUE(windowed.rgba == headless.rgba);
}

}  // namespace
