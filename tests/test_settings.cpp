// The settings file: good and bad files, the file the game writes when there is none, the
// command line over the file, and what the game reads when.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/settings.hpp"
#include "engine/keyboard.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"

namespace {

namespace fs = std::filesystem;
namespace vk = engine::vk;
using app::Binding;
using app::Settings;
using sim::read_file;
using sim::run_driftmark;
using sim::RunResult;
using sim::temp_path;
using sim::trace_lines;

// The keys a test's keyboard has (SDL's names are checked in test_sdl_keys).
bool known(std::string_view name) {
  // The comparison is by exact spelling, case included, so a key that a test binds without
  // expecting a warning has to be in this list first.
  for (const char* k : {"J", "K", "Left Shift", "Escape", "Z"})
    if (name == k)
      return true;
  return false;
}

// The "s.toml" passed here is only a name for the messages, since the text comes from memory. It
// is why the expected warnings below start with "s.toml:" and a line number.
Settings parse(const std::string& text, std::vector<std::string>& warnings) {
  return app::parse_settings(text, "s.toml", known, warnings);
}

TEST(SettingsFile, GoodFilesSetWhatTheySay) {
  struct Case {
    const char* name;
    std::string text;
    Settings settings;
  };
  Settings bound_j;
  bound_j.bindings = {{"J", vk::up}};
  Settings some;
  some.volume = 100;
  some.scale = 1;
  const Case cases[] = {
      {"empty", "", Settings{}},
      {"comments only", "# volume = 3\n\n# [keys]\n", Settings{}},
      {"ranges' ends, CRLF", "volume = 100\r\nscale = 1\r\n", some},
      {"an empty keys table", "[keys]\n", Settings{}},
      {"a key quoted or bare is one key", "[keys]\n'J' = \"up\"\n", bound_j},
      {"many dots, in comments only",
       "# " + std::string(300, '.') + "\n[keys] # " + std::string(300, '.') + "\nJ = \"up\"\n",
       bound_j},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const Settings s = parse(c.text, warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{}) << c.name;
    EXPECT_TRUE(s == c.settings) << c.name;
  }
}

TEST(SettingsFile, EverySettingAndBinding) {
  // The plain settings stand before [keys] because in TOML whatever follows a table header belongs
  // to that table: a "volume" after it would be read as a key to bind.
  const std::string text =
      "volume = 0\nmute = true\nvsync = true\nfullscreen = true\nscale = 16\n"
      "pause_on_focus_loss = true\n[keys]\nJ = \"left\"\n\"Left Shift\" = \"focus\"\n"
      "Escape = \"none\"\nK = \"restart\"\nZ = \"fullscreen\"\n";
  std::vector<std::string> warnings;
  const Settings s = parse(text, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(s.volume, 0);
  EXPECT_EQ(s.mute, true);
  EXPECT_EQ(s.vsync, true);
  EXPECT_EQ(s.fullscreen, true);
  EXPECT_EQ(s.scale, 16);
  EXPECT_EQ(s.pause_on_focus_loss, true);
  // Vectors compare in order, so this also fixes the order of the bindings as the file's own, not
  // the alphabet's. "focus" becomes the space key's code, "restart" 'R', "fullscreen" 'P', and
  // "none" is kept as an entry with -1 instead of being dropped.
  EXPECT_EQ(
      s.bindings,
      (std::vector<Binding>{
          {"J", vk::left}, {"Left Shift", vk::space}, {"Escape", -1}, {"K", 'R'}, {"Z", 'P'}}));
  // The four game keys the first text leaves out. Between them the two texts use the nine words
  // that the warning for an unknown game key lists.
  const Settings others = parse(
      "[keys]\nJ = \"up\"\nK = \"down\"\nZ = \"right\"\n"
      "Escape = \"quit\"\n",
      warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(others.bindings,
            (std::vector<Binding>{
                {"J", vk::up}, {"K", vk::down}, {"Z", vk::right}, {"Escape", vk::escape}}));
}

TEST(SettingsFile, ABadValueIsOneLineNamingFileLineAndSettingAndTheRestCounts) {
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"volume = 101",
       "s.toml:2: volume: a whole number from 0 to 100, not 101; the default "
       "(100) is used"},
      {"volume = -1", "s.toml:2: volume: a whole number from 0 to 100, not -1"},
      {"volume = 50.5", "s.toml:2: volume: a whole number from 0 to 100, not a decimal number"},
      {"volume = \"50\"", "s.toml:2: volume: a whole number from 0 to 100, not '50'"},
      {"scale = 0", "s.toml:2: scale: a whole number from 1 to 16, not 0; the default (2)"},
      {"scale = 17", "s.toml:2: scale: a whole number from 1 to 16, not 17"},
      {"mute = 1", "s.toml:2: mute: true or false, not 1; the default (false) is used"},
      {"vsync = \"yes\"", "s.toml:2: vsync: true or false, not 'yes'"},
      {"fullscreen = [true]", "s.toml:2: fullscreen: true or false, not a list"},
      {"pause_on_focus_loss = 1979-05-27",
       "s.toml:2: pause_on_focus_loss: true or false, not "
       "a date or a time"},
      {"volum = 3", "s.toml:2: 'volum': not a setting; ignored"},
      {"keys = 3", "s.toml:2: keys: a table of key = game key, not 3; ignored"},
      {"[keys]\n\"Left Shit\" = \"focus\"",
       "s.toml:3: keys.'Left Shit': no key of the keyboard has that name; ignored"},
      {"[keys]\nJ = \"jump\"",
       "s.toml:3: keys.'J': up, down, left, right, focus, restart, "
       "fullscreen, quit or none, not 'jump'; ignored"},
      {"[keys]\nJ = 1",
       "s.toml:3: keys.'J': up, down, left, right, focus, restart, "
       "fullscreen, quit or none, not 1"},
      {"[keys]\nJ = \"Up\"", "s.toml:3: keys.'J': up, down"},
      {"[keys]\n\"\\u001b[2J\" = \"up\"", "s.toml:3: keys.'\\x1B[2J': no key"},
  };
  for (const Case& c : cases) {
    // A good setting before the bad one, and one after it (in its table, as TOML has it),
    // each of another name than the bad one's.
    const bool in_keys = c.line.rfind("[keys]", 0) == 0;
    // TOML refuses a key defined twice, and then the whole text is lost. So the vsync case needs
    // another good setting before it, and the fullscreen case another one after it.
    const bool of_vsync = c.line.rfind("vsync", 0) == 0;
    const bool of_fullscreen = c.line.rfind("fullscreen", 0) == 0;
    // For "scale = 0" this gives "vsync = true", "scale = 0", "fullscreen = true". For "[keys]"
    // and "J = 1" it gives four lines, the last being K = "up", which still falls inside the
    // table.
    const std::string text = std::string(of_vsync ? "volume = 7\n" : "vsync = true\n") + c.line +
                             (in_keys         ? "\nK = \"up\"\n"
                              : of_fullscreen ? "\nmute = true\n"
                                              : "\nfullscreen = true\n");
    std::vector<std::string> warnings;
    const Settings s = parse(text, warnings);
    // An assertion that stops the test, because warnings[0] is read next and would not exist if
    // the bad value went unreported.
    ASSERT_EQ(warnings.size(), 1u) << c.line;
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the warning begins with the message.
    EXPECT_EQ(warnings[0].rfind(c.message, 0), 0u) << c.line << ": " << warnings[0];
    if (of_vsync) {
      EXPECT_EQ(s.volume, 7);
    } else {
      EXPECT_EQ(s.vsync, true) << c.line;
    }
    if (in_keys) {
      // The whole vector is compared, so a refused binding must leave no entry behind, not even
      // one with no effect.
      EXPECT_EQ(s.bindings, (std::vector<Binding>{{"K", vk::up}})) << c.line;
    } else if (of_fullscreen) {
      EXPECT_EQ(s.mute, true) << c.line;
    } else {
      EXPECT_EQ(s.fullscreen, true) << c.line;
    }
  }
}

// A file of nothing but names that are no settings tells the first few, then how many more.
TEST(SettingsFile, ManyBadSettingsAreToldInAFewLines) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "k" + std::to_string(i) + " = 1\n";
  std::vector<std::string> warnings;
  parse(text, warnings);
  ASSERT_EQ(warnings.size(), app::kMaxSettingsWarnings + 1);
  EXPECT_EQ(warnings.front(), "s.toml:1: 'k0': not a setting; ignored");
  EXPECT_EQ(warnings[app::kMaxSettingsWarnings - 1], "s.toml:10: 'k9': not a setting; ignored");
  EXPECT_EQ(warnings.back(), "s.toml: and 190 more like these");
}

TEST(SettingsFile, TextThatIsNotTomlLeavesEverySettingAtItsDefault) {
  struct Case {
    std::string text;
    const char* where;
    const char* says;
  };
  std::string deep_key = "a", deep_table = "[a";
  for (int i = 0; i < 150000; ++i)
    deep_key += ".a", deep_table += ".a";
  // The UTF-8 of the whole text is checked before any line is read.
  const Case cases[] = {
      {"volume = \n", "s.toml:2: ", "not TOML ("},
      {"mute = false\n", "s.toml:2: ", ""},
      {"[keys\n", "s.toml:2: ", ""},
      {"volume = 3 4\n", "s.toml:2: ", "not TOML ("},
      {"\xff\xfe = 1\n", "s.toml:1: ", ""},
      {"[keys]\n\"J\" = \"left\"\n\"J\" = \"up\"\n",
       "s.toml:4: ", "'keys.\"J\"' is given a second time"},
      {"[keys]\n[keys]\n", "s.toml:3: ", "'keys' is given a second time"},
      // Deep enough to run the parser out of stack.
      {deep_key + " = 1\n", "s.toml:2: ", "a key deeper than 100 levels"},
      {"# a comment\n" + deep_table + "]\n", "s.toml:3: ", "a key deeper than 100 levels"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.text.substr(0, 40);
    std::vector<std::string> warnings;
    const Settings s = parse("mute = true\n" + c.text, warnings);
    ASSERT_EQ(warnings.size(), 1u) << shown;
    EXPECT_EQ(warnings[0].rfind(std::string(c.where) + c.says, 0), 0u) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("; every setting keeps its default")) << warnings[0];
    EXPECT_TRUE(s == Settings{}) << shown;
  }
}

// The file the game writes documents every setting at its default: with every "# name = value"
// line taken out of its comment it reads without a warning, at the defaults.
TEST(SettingsFile, TheWrittenFileHoldsEverySettingAtItsDefault) {
  const std::string text = app::default_settings_text();
  std::string uncommented;
  // Matches "# volume = 100" and keeps "volume = 100". Prose without " = " stays a comment, and so
  // does a bare key that starts with a capital, so an example binding such as J must be written in
  // double quotes in the file to be tried here.
  const std::regex setting("# ([a-z_\"][a-zA-Z_ \"]* = .*)");
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    // Without a final newline nl is npos, and the huge count is cut off at the end of the text.
    // The last line is then still handled before the loop ends.
    const std::string line = text.substr(at, nl - at);
    uncommented += std::regex_replace(line, setting, "$1") + "\n";
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  // Had the pattern matched nothing, the second parse would merely repeat the first and say
  // nothing about the documented values.
  ASSERT_NE(uncommented, text);
  std::vector<std::string> warnings;
  EXPECT_TRUE(parse(text, warnings) == Settings{});
  const Settings s = parse(uncommented, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(s.volume, 100);
  EXPECT_EQ(s.mute, false);
  EXPECT_EQ(s.vsync, false);
  EXPECT_EQ(s.fullscreen, false);
  EXPECT_EQ(s.scale, 2);
  EXPECT_EQ(s.pause_on_focus_loss, false);
  // Bindings are the exception to the defaults: the text as written binds nothing, and these two
  // come from its examples once they are uncommented.
  EXPECT_EQ(s.bindings, (std::vector<Binding>{{"Left Shift", vk::space}, {"J", vk::left}}));
}

TEST(SettingsFile, TheCommandLineWinsOverTheFile) {
  Settings file;
  file.volume = 10;
  file.scale = 4;
  file.mute = true;
  file.fullscreen = true;
  file.pause_on_focus_loss = true;
  file.bindings = {{"J", vk::up}};
  app::Options plain;
  app::apply_settings(file, plain);
  EXPECT_EQ(plain.volume, 10);
  EXPECT_EQ(plain.scale, 4);
  EXPECT_TRUE(plain.mute);
  EXPECT_FALSE(plain.fullscreen) << "a script's window mode may still win";
  EXPECT_TRUE(plain.fullscreen_setting);
  EXPECT_FALSE(plain.vsync);
  EXPECT_TRUE(plain.pause_on_focus_loss);
  EXPECT_EQ(plain.bindings, file.bindings);
  app::Options given;
  given.volume = 70;
  given.scale = 1;
  given.vsync = true;
  file.vsync = false;
  app::apply_settings(file, given);
  EXPECT_EQ(given.volume, 70);
  EXPECT_EQ(given.scale, 1);
  EXPECT_TRUE(given.vsync) << "--vsync over vsync = false";
  app::Options none;
  app::apply_settings(Settings{}, none);
  EXPECT_EQ(none.volume, std::nullopt);
  EXPECT_EQ(none.scale, std::nullopt);
  EXPECT_FALSE(none.mute || none.fullscreen_setting || none.vsync || none.pause_on_focus_loss);
}

// Runs the real game against a private home folder. The folder is removed before each test, in
// case an interrupted run left one, and again afterwards. It is not created here, so its mere
// existence shows that a game wrote something, and a test that needs it must make it.
class SettingsOfTheGame : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_path("settings-home");
    fs::remove_all(home_);
  }
  void TearDown() override { fs::remove_all(home_); }
  // The folders a game started with `env()` keeps the player's files in.
  std::string env() const {
    // Settings and saved data both go under home_, by the variables of either platform. SDL's
    // dummy drivers let a game with a window run on a machine without a screen or a sound device.
    return "XDG_CONFIG_HOME=" + home_.string() + " XDG_DATA_HOME=" + home_.string() +
           " APPDATA=" + home_.string() + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  }
  fs::path user_file() const {
#if defined(_WIN32)
    return home_ / "Driftmark" / "settings.toml";
#else
    return home_ / "driftmark" / "settings.toml";
#endif
  }
  fs::path home_;
};

// The first game in a window writes the documented file; headless games, and --no-settings,
// leave the folder alone. --settings FILE is read (and written when missing) headless too.
TEST_F(SettingsOfTheGame, TheFirstGameInAWindowWritesTheDocumentedFile) {
  // These runs must come before the first one that writes, since they check that home_ does not
  // exist at all. It is the data folder too, hence --no-save in the run with a window.
  for (const std::string args : {"--headless --frames 5", "--frames 5 --no-settings --no-save"}) {
    const RunResult r = run_driftmark(args, env());
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_FALSE(fs::exists(home_)) << args;
  }
  RunResult r = run_driftmark("--frames 5 --no-save", env());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(user_file()), app::default_settings_text());
  // Read the next time, without a word.
  r = run_driftmark("--frames 5 --no-save", env());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // Neither the file nor its folder "named" exists yet, so the game has to create both.
  const fs::path named = home_ / "named" / "my.toml";
  r = run_driftmark("--headless --frames 5 --settings " + named.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(named), app::default_settings_text());
  r = run_driftmark("--headless --frames 5 --no-settings --settings " + named.string());
  // The two options contradict each other, which is a usage error and ends the game, unlike a bad
  // settings file, which only warns.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--no-settings"), std::string::npos) << r.err;
}

// A bad value in the file is one line, and the game plays the same run as without it; a setting
// that counts shows: full screen from the start, and with mute no sound device is tried.
TEST_F(SettingsOfTheGame, ABadValueIsOneLineAndTheGoodOnesCount) {
  fs::create_directories(home_);
  const fs::path file = home_ / "s.toml";
  sim::write_file(file, "# mine\nfullscreen = true\nvolume = \"loud\"\nmute = true\n");
  const std::string run = "--frames 30 --seed 3 --trace - --no-save --settings " + file.string();
  RunResult r = run_driftmark(run, env() + " SDL_AUDIODRIVER=no_such_driver");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "driftmark: " + file.string() +
                       ":3: volume: a whole number from 0 to 100, not 'loud'; the default (100) "
                       "is used\n");
  const auto trace = trace_lines(r.out);
  ASSERT_EQ(trace.size(), 30u);
  EXPECT_EQ(trace[0]["fullscreen"], true);
  // Headless, the same file changes nothing the trace shows but that one line.
  const RunResult plain = run_driftmark("--headless --frames 30 --seed 3 --trace -");
  r = run_driftmark("--headless --frames 30 --seed 3 --trace - --settings " + file.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // Unreadable (a folder): one line, the defaults.
  r = run_driftmark("--headless --frames 5 --settings " + home_.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("not a regular file; every setting keeps its default"), std::string::npos)
      << r.err;
}

// A script's or a recording's window mode wins over the settings' full screen, as it does over
// the command line: a replay in a window stays the same run, and "fullscreen off" starts in a
// window.
TEST_F(SettingsOfTheGame, TheScriptsWindowModeWinsOverTheSettings) {
  fs::create_directories(home_);
  const fs::path settings = home_ / "s.toml", rec = home_ / "rec.txt", script = home_ / "in.txt";
  sim::write_file(settings, "fullscreen = true\n");
  RunResult r =
      run_driftmark("--frames 90 --seed 3 --no-save --no-settings --record " + rec.string(), env());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_driftmark("--no-save --settings " + settings.string() + " --replay " + rec.string(),
                    env());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  sim::write_file(script, "fullscreen off\n");
  r = run_driftmark("--frames 2 --no-save --trace - --settings " + settings.string() + " --input " +
                        script.string(),
                    env());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto trace = trace_lines(r.out);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0]["fullscreen"], false);
}

}  // namespace
