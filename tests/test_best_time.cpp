// The best time kept between runs: the file's lines, the game writing it per game data, and the
// window's title that shows it.

#include <gtest/gtest.h>

#include <filesystem>
#if defined(__linux__)
#include <sys/stat.h>
#endif
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/best_time.hpp"
#include "app/title.hpp"
#include "engine/keyboard.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"

namespace {

namespace fs = std::filesystem;
using app::BestEntry;
using sim::read_file;
using sim::run_driftmark;
using sim::RunResult;
using sim::temp_path;
using sim::trace_instance;
using sim::trace_lines;

// The value written out digit by digit, as the test files spell it: the first digit in the text is
// the highest. kB has its top bit set, so a hash read through a signed 64-bit number would not
// pass.
constexpr std::uint64_t kA = 0x0123456789abcdefu;
constexpr std::uint64_t kB = 0xfedcba9876543210u;

TEST(BestTimesFile, GoodFilesGiveEveryLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<BestEntry> entries;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"comments and blank lines", "# best times\n\n   \n\t# more\n", {}},
      {"one", "0123456789abcdef 12.5\n", {{kA, 12.5}}},
      {"no newline at the end", "0123456789abcdef 12.5", {{kA, 12.5}}},
      {"a UTF-8 byte-order mark first",
       "\xEF\xBB\xBF"
       "0123456789abcdef 12.5\n",
       {{kA, 12.5}}},
      {"CRLF, capitals, tabs and spaces",
       "  0123456789ABCDEF\t 7 \r\nfedcba9876543210 0\r\n",
       {{kA, 7}, {kB, 0}}},
      {"the same data twice: the longer",
       "0123456789abcdef 3\n0123456789abcdef 9.25\n"
       "0123456789abcdef 4\n",
       {{kA, 9.25}}},
      {"the shortest decimal of a double",
       "0123456789abcdef 2.5166666666666675\n",
       {{kA, 2.5166666666666675}}},
  };
  for (const Case& c : cases) {
    std::vector<BestEntry> entries;
    std::string error;
    EXPECT_TRUE(app::parse_best_times(c.text, entries, error)) << c.name << ": " << error;
    EXPECT_EQ(entries, c.entries) << c.name;
  }
}

TEST(BestTimesFile, ABadLineIsNamedAndTheGoodOnesAreKept) {
  struct Case {
    std::string line;
    std::string message;
  };
  // Each message is matched only as a beginning, so some cases leave out the quoted text. The
  // hashes are one digit short, one too long, with a letter past f, and with a sign that a general
  // number parser could accept. 1e10 is a well-formed number but too large, while 1e9 is accepted
  // in the round trip below.
  const Case cases[] = {
      {"0123456789abcde 12", "not a hash of 16 hexadecimal digits: '0123456789abcde'"},
      {"0123456789abcdef0 12", "not a hash of 16 hexadecimal digits"},
      {"0123456789abcdeg 12", "not a hash of 16 hexadecimal digits: '0123456789abcdeg'"},
      {"+123456789abcdef 12", "not a hash"},
      {"0123456789abcdef", "not a time in seconds: ''"},
      {"0123456789abcdef -1", "not a time in seconds: '-1'"},
      {"0123456789abcdef nan", "not a time in seconds: 'nan'"},
      {"0123456789abcdef inf", "not a time in seconds: 'inf'"},
      {"0123456789abcdef 1e10", "not a time in seconds: '1e10'"},
      {"0123456789abcdef 12.5x", "not a time in seconds: '12.5x'"},
      {"0123456789abcdef 12 13", "not a time in seconds: '12 13'"},
      {"0123456789abcdef \x1b[2J", "not a time in seconds: '\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    const std::string text =
        "# kept\nfedcba9876543210 3\n" + c.line + "\n0123456789abcdef 1\n" + c.line + "\n";
    std::vector<BestEntry> entries;
    std::string error;
    EXPECT_FALSE(app::parse_best_times(text, entries, error)) << c.line;
    // rfind from position 0 can only match at the start, so 0 means that the error begins with
    // this text.
    EXPECT_EQ(error.rfind("line 3: " + c.message, 0), 0u) << c.line << ": " << error;
    EXPECT_EQ(entries, (std::vector<BestEntry>{{kB, 3}, {kA, 1}})) << c.line;
  }
}

TEST(BestTimesFile, WhatIsWrittenReadsBackTheSame) {
  // Values that are easily lost in writing: a time that needs 17 significant digits, a time of
  // zero, a hash that needs fifteen leading zeros to fill its 16 digits, and a large time.
  const std::vector<BestEntry> entries = {{kA, 2.5166666666666675}, {kB, 0}, {1, 1e9}};
  const std::string text = app::best_times_text(entries);
  EXPECT_EQ(text.rfind("# ", 0), 0u) << "it says what it is";
  std::vector<BestEntry> back;
  std::string error;
  EXPECT_TRUE(app::parse_best_times(text, back, error)) << error;
  EXPECT_EQ(back, entries);
}

TEST(WindowTitle, TheKeysWhileTheFirstRunLastsThenTheBestTime) {
  struct Case {
    bool first_run_over;
    std::optional<double> best;
    const char* keys;
    const char* title;
  };
  const char* keys = "arrows/WASD move, Space focus, R restart, P full screen, Esc quit";
  const Case cases[] = {
      {false, std::nullopt, keys,
       "Driftmark - arrows/WASD move, Space focus, R restart, P full "
       "screen, Esc quit"},
      {false, 40.0, "J move", "Driftmark - J move"},
      {false, std::nullopt, "", "Driftmark"},
      {true, 12.3456, keys, "Driftmark - best 12.35"},
      {true, 2.5166666666666675, keys, "Driftmark - best 2.52"},
      {true, 3.0, keys, "Driftmark - best 3"},
      {true, std::nullopt, keys, "Driftmark"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::window_title(c.first_run_over, c.best, c.keys), c.title);
}

// The title names the keys as the keyboard labels them and the bindings leave them: a bound key
// joins its game key's names and leaves its old one's, a key bound to none leaves its own.
TEST(WindowTitle, TheKeysAreNamedAsBound) {
  namespace vk = engine::vk;
  struct Case {
    const char* labels;
    std::vector<app::Binding> bindings;
    const char* keys;
  };
  const Case cases[] = {
      {"WASD", {}, "arrows/WASD move, Space focus, R restart, P full screen, Esc quit"},
      {"ZQSD", {}, "arrows/ZQSD move, Space focus, R restart, P full screen, Esc quit"},
      {"WASD",
       {{"J", vk::left}, {"Left Shift", vk::space}},
       "arrows/WASD/J move, Space/Left Shift focus, R restart, P full screen, Esc quit"},
      {"WASD", {{"R", -1}, {"Escape", -1}, {"P", -1}}, "arrows/WASD move, Space focus"},
      {"WASD",
       {{"W", vk::space}, {"Up", 'R'}, {"F5", 'P'}, {"Q", vk::escape}},
       "Down/Left/Right/ASD move, Space/W focus, R/Up restart, P/F5 full screen, Esc/Q quit"},
      {"WASD",
       {{"J", vk::up}, {"j", -1}},
       "arrows/WASD move, Space focus, R restart, P full "
       "screen, Esc quit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::keys_as_bound(c.labels, c.bindings), c.keys);
}

// The runs of a headless game that nobody steers: the first is hit at about 2.5 s, and each
// run's time is the longest its controller counted.
std::vector<double> run_times(const std::string& trace) {
  std::vector<double> times;
  double longest = 0;
  for (const nlohmann::json& line : trace_lines(trace)) {
    if (const nlohmann::json* control = trace_instance(line, "obj_control"))
      longest = std::max(longest, (*control)["vars"]["time"].get<double>());
    // A line with a change is the last of its run, and its time is taken in above before the run
    // is closed. Times of 1, 2 with a change, then 0.5 give {2, 0.5}.
    if (!line["change"].is_null()) {
      times.push_back(longest);
      longest = 0;
    }
  }
  // If the last line itself has a change, this adds a 0. That does not alter the maximum, but it
  // would be what back() returns.
  times.push_back(longest);  // the run --frames stopped
  return times;
}

std::vector<BestEntry> entries_in(const fs::path& file) {
  std::vector<BestEntry> entries;
  std::string error;
  // EXPECT rather than ASSERT, since ASSERT returns without a value and so needs a void function.
  // After a failure the entries that were read are still returned.
  EXPECT_TRUE(app::parse_best_times(read_file(file), entries, error)) << error;
  return entries;
}

class BestTimeOfTheGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name includes a folder because SetUp and TearDown delete the whole parent of this path.
    // The folder is not created here, so a game given this path has to make it.
    best_ = temp_path("best/times.txt");
    fs::remove_all(best_.parent_path());
  }
  void TearDown() override { fs::remove_all(best_.parent_path()); }
  fs::path best_;
};

TEST_F(BestTimeOfTheGame, IsKeptPerGameDataAndOnlyABetterRunChangesIt) {
  // The key expected in the file is the hash of the bytes of game.json, which is why editing a
  // room further down gives another key.
  const std::uint64_t data =
      app::game_data_hash(read_file(fs::path(DRIFTMARK_DATA_DIR) / "game.json"));
  const std::string run = "--headless --seed 5 --trace - --best " + best_.string();
  // 400 frames are over 6 seconds of play at 60 frames a second, long enough for several runs, so
  // that the longest has to be picked among them.
  RunResult r = run_driftmark(run + " --frames 400");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<double> times = run_times(r.out);
  ASSERT_GE(times.size(), 3u);
  EXPECT_GT(times[0], 2.0);
  const double longest = *std::max_element(times.begin(), times.end());
  // The times are compared exactly, so the file must hold each double without loss.
  EXPECT_EQ(entries_in(best_), (std::vector<BestEntry>{{data, longest}})) << read_file(best_);
  // The trace is the same with the best kept and without.
  EXPECT_EQ(run_driftmark("--headless --seed 5 --trace - --frames 400").out, r.out);

  // A shorter run leaves the best alone.
  r = run_driftmark(run + " --frames 30");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(entries_in(best_), (std::vector<BestEntry>{{data, longest}}));

  // An edited room keeps a best of its own beside the shipped one's.
  sim::DataCopy edited("best-edited");
  nlohmann::json doc = edited.doc();
  // Moving one instance is enough to change the bytes of game.json and with them the hash.
  doc["rooms"][0]["layers"][0]["instances"][0]["x"] = 500;
  edited.set_doc(doc);
  r = run_driftmark(run + " --frames 60 --data " + edited.dir().string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<BestEntry> both = entries_in(best_);
  // This run of about a second is shorter than the shipped data's best, yet it is kept, as times
  // compete only under the same hash. The new entry comes after the old one.
  ASSERT_EQ(both.size(), 2u) << read_file(best_);
  EXPECT_EQ(both[0], (BestEntry{data, longest}));
  EXPECT_NE(both[1].data, data);
  EXPECT_EQ(both[1].seconds, run_times(r.out).back());
}

TEST_F(BestTimeOfTheGame, ABadOrUnwritableFileIsOneLineAndTheGamePlaysOn) {
  const std::string plain = "--headless --seed 5 --trace - --frames 200";
  const RunResult expected = run_driftmark(plain);
  ASSERT_EQ(expected.status, 0) << expected.err;

  fs::create_directories(best_.parent_path());
  sim::write_file(best_, "fedcba9876543210 3\nnot a line\n");
  RunResult r = run_driftmark(plain + " --best " + best_.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(best_.string() + ": line 2: not a hash"), std::string::npos) << r.err;
  // The good line stays when the new best is written; the bad one is gone.
  const std::vector<BestEntry> entries = entries_in(best_);
  ASSERT_EQ(entries.size(), 2u) << read_file(best_);
  EXPECT_EQ(entries[0], (BestEntry{0xfedcba9876543210u, 3}));

  // A file where its folder should be: neither read nor written, one line, the same run.
  const fs::path blocked = best_.parent_path() / "file" / "times.txt";
  sim::write_file(best_.parent_path() / "file", "");
  r = run_driftmark(plain + " --best " + blocked.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("its folder cannot be made (Not a directory)"), std::string::npos) << r.err;
  // Three runs, each better than the one before (restarts at 1, 2.5 and 4.5 s): the file is
  // given up on at the first, and said so once.
  const fs::path taps = best_.parent_path() / "taps.txt";
  sim::write_file(taps, "60 tap R\n150 tap R\n270 tap R\n");
  r = run_driftmark("--headless --seed 5 --frames 300 --input " + taps.string() + " --best " +
                    blocked.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  // A folder in the file's place: not read, and so not written either.
  r = run_driftmark(plain + " --best " + best_.parent_path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
#if defined(__linux__)
  // A folder that cannot be made says why.
  r = run_driftmark(plain + " --best /sys/driftmark-best/times.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "driftmark: /sys/driftmark-best/times.txt: its folder cannot be made "
            "(Operation not permitted); best times are not kept this time\n");
#endif
}

// A file that is not one of best times, or that cannot be read whole, is named, left as it is,
// and the game keeps no best time in it; one in the data directory is refused before the game
// starts, as --settings's is.
TEST_F(BestTimeOfTheGame, AFileThatIsNotOneOfBestTimesIsNeverWrittenOver) {
  const std::string plain = "--headless --seed 5 --trace - --frames 200";
  const RunResult expected = run_driftmark(plain);
  ASSERT_EQ(expected.status, 0) << expected.err;
  fs::create_directories(best_.parent_path());
  std::string big;
  while (big.size() <= app::kMaxBestTimesBytes)
    big += "0123456789abcdef 12.5\n";
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"a recording", "seed 5\nfullscreen off\n40 down S\n# recorded 200 frames\n",
       ": not a file of best times (line 1: not a hash"},
      {"a game.json", read_file(fs::path(DRIFTMARK_DATA_DIR) / "game.json"),
       ": not a file of best times (line 1: not a hash"},
      {"best times over the cap", big, ": larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    sim::write_file(best_, c.text);
    const RunResult r = run_driftmark(plain + " --best " + best_.string());
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, expected.out) << c.name;
    EXPECT_EQ(r.err.rfind("driftmark: " + best_.string() + c.says, 0), 0u)
        << c.name << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with("; it is left as it is, and no best time is kept in it\n"))
        << r.err;
    EXPECT_TRUE(read_file(best_) == c.text) << c.name;
    for (const auto& entry : fs::directory_iterator(best_.parent_path()))
      EXPECT_EQ(entry.path(), best_) << c.name << ": no best run is kept beside it either";
  }
#if defined(__linux__)
  // A named pipe that nothing reads is not waited on.
  fs::remove(best_);
  ASSERT_EQ(mkfifo(best_.c_str(), 0600), 0);
  const RunResult r = run_driftmark(plain + " --best " + best_.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_NE(r.err.find(": not a regular file; it is left as it is"), std::string::npos) << r.err;
#endif
  sim::DataCopy data("best-in-data");
  for (const char* option : {"--best", "--settings"}) {
    const fs::path in_data = data.dir() / "game.json";
    const std::string before = read_file(in_data);
    const RunResult r = run_driftmark(plain + " --data " + data.dir().string() + " " + option +
                                      " " + in_data.string());
    EXPECT_EQ(r.status, 2) << option;
    // (The name as messages show it: quoted, and cut where it is long.)
    EXPECT_EQ(r.err.rfind(std::string("driftmark: ") + option + " '", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("' would write into the data directory"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(in_data) == before) << option;
  }
}

// Two games on one file: each keeps what the other wrote meanwhile, the longer time of each game
// data, whichever ends last.
TEST_F(BestTimeOfTheGame, TwoGamesOnOneFileKeepTheBetterTime) {
  fs::create_directories(best_.parent_path());
  std::string warning;
  app::BestTime first(best_, kA, warning), second(best_, kA, warning), other(best_, kB, warning);
  first.run_ended(4.70, warning);
  EXPECT_EQ(warning, "");
  second.run_ended(2.47, warning);
  EXPECT_EQ(warning, "");
  other.run_ended(1.5, warning);
  std::vector<BestEntry> kept = entries_in(best_);
  std::sort(kept.begin(), kept.end(),
            [](const BestEntry& a, const BestEntry& b) { return a.data < b.data; });
  EXPECT_EQ(kept, (std::vector<BestEntry>{{kA, 4.70}, {kB, 1.5}})) << read_file(best_);
  EXPECT_EQ(second.best(), 4.70) << "the title shows the better time";
}

// The player's own play in the window is kept in the user's data folder; headless and scripted
// runs, and --no-save, leave it alone. --no-save and --best exclude each other.
TEST_F(BestTimeOfTheGame, OnlyThePlayersOwnPlayIsKeptInTheDataFolder) {
  const fs::path home = best_.parent_path();
  // Both variables point into the fixture's folder, so the test does not touch the best times of
  // whoever runs it, and TearDown clears up. The dummy drivers let the windowed runs work without
  // a screen or a sound device.
  const std::string env = "XDG_DATA_HOME=" + home.string() + " APPDATA=" + home.string() +
                          " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  // (On Windows the settings file shares the folder: only the best times' file counts here.)
#if defined(_WIN32)
  const fs::path kept = home / "Driftmark" / "best-times.txt";
#else
  const fs::path kept = home / "driftmark" / "best-times.txt";
#endif
  const fs::path keys = temp_path("best-keys.txt");
  // The script sets a seed and presses no key; naming a script is enough to make the run a
  // scripted one.
  sim::write_file(keys, "seed 5\n");
  for (const std::string& args :
       std::vector<std::string>{"--headless --frames 200", "--frames 200 --input " + keys.string(),
                                "--frames 200 --no-save"}) {
    const RunResult r = run_driftmark(args, env);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_FALSE(fs::exists(kept)) << args;
  }
  // This has to follow the loop, which checks that the file does not exist. It has the same frame
  // count and none of the three options, so the file's appearance is due to their absence.
  const RunResult played = run_driftmark("--frames 200", env);
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(entries_in(kept).size(), 1u) << read_file(kept);
  const RunResult r = run_driftmark("--headless --frames 5 --no-save --best " + best_.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--no-save"), std::string::npos) << r.err;
  // The script lies outside the folder that TearDown removes.
  fs::remove(keys);
}

}  // namespace
