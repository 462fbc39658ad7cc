// The real executable: options, input scripts, the trace, exit statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_game.hpp"
#include "sim/files.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sim::read_file;
using sim::temp_path;

using sim::run_driftmark;
using sim::RunResult;
using sim::trace_instance;
using sim::trace_lines;

fs::path write_script(const std::string& name, const std::string& text) {
  const fs::path p = temp_path(name);
  sim::write_file(p, text);  // bytes as given: no "\r\n" on Windows
  return p;
}

int count_of(const json& line, const std::string& object) {
  int n = 0;
  for (const json& i : line["instances"])
    n += i["object"] == object ? 1 : 0;
  return n;
}

TEST(Cli, ASeededHeadlessRunIsTheSameEveryTimeAndCountsTime) {
  const RunResult a = run_driftmark("--headless --frames 600 --seed 1 --trace -");
  const RunResult b = run_driftmark("--headless --frames 600 --seed 1 --trace -");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const auto trace = trace_lines(a.out);
  ASSERT_EQ(trace.size(), 600u);
  EXPECT_EQ(trace[0]["frame"], 1);
  EXPECT_EQ(trace[0]["sounds"], json::array({"snd_music"}));
  EXPECT_EQ(trace[599]["frame"], 600);
  for (const json& line : trace)
    EXPECT_LE(count_of(line, "obj_extra"), 1);
  EXPECT_EQ(count_of(trace[0], "obj_extra"), 1);
  EXPECT_EQ((*trace_instance(trace[0], "obj_control"))["vars"]["time"].get<double>(),
            0.0166666666666667);
  EXPECT_NE(run_driftmark("--headless --frames 600 --seed 2 --trace -").out, a.out);
  // Nothing is shown headless, so there is no refresh to wait for.
  EXPECT_EQ(run_driftmark("--headless --vsync --frames 600 --seed 1 --trace -").out, a.out);
}

TEST(Cli, TimeAfterSixtyFramesPrintsEveryDigit) {
  const RunResult r = run_driftmark("--headless --frames 60 --seed 1 --trace -");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.rfind("\"time\":1.0000000000000027"), std::string::npos);
}

TEST(Cli, ScriptedRPAndEscapeDoWhatTheControllerSays) {
  const fs::path script = write_script(
      "keys", "seed 5\n# restart, full screen, quit\n3 tap R\n5 tap p\n8 tap escape\n");
  const RunResult r =
      run_driftmark("--headless --frames 100 --input " + script.string() + " --trace -");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto t = trace_lines(r.out);
  ASSERT_EQ(t.size(), 8u);  // Escape ended the game in frame 8
  EXPECT_EQ(t[2]["change"], "restart");
  EXPECT_EQ((*trace_instance(t[3], "obj_control"))["vars"]["time"].get<double>(),
            0.0166666666666667);
  EXPECT_EQ(t[3]["sounds"], json::array());  // the music was not started again
  EXPECT_EQ(t[4]["fullscreen"], false);
  EXPECT_EQ(t[5]["fullscreen"], true);
  EXPECT_EQ(t[7]["change"], "end");
  // The script's seed makes the run repeat.
  EXPECT_EQ(run_driftmark("--headless --frames 100 --input " + script.string() + " --trace -").out,
            r.out);
  fs::remove(script);
}

TEST(Cli, ATraceFileHoldsTheSameLines) {
  const fs::path out = temp_path("trace.jsonl");
  ASSERT_EQ(run_driftmark("--headless --frames 30 --seed 9 --trace " + out.string()).status, 0);
  // Read and closed before the file is removed: Windows removes no file that is open.
  EXPECT_EQ(read_file(out), run_driftmark("--headless --frames 30 --seed 9 --trace -").out);
  fs::remove(out);
}

TEST(Cli, BadInputGivesOneLineAndStatusTwo) {
  const fs::path bad_script = write_script("bad", "seed 1\n10 down D\n12 hold D\n");
  const fs::path bad_key = write_script("badkey", "4 tap Shift\n");
  const fs::path late_fullscreen = write_script("late-full", "1 tap D\nfullscreen on\n");
  const fs::path bad_fullscreen = write_script("bad-full", "seed 1\nfullscreen yes\n");
  // A key name with a terminal escape in it, and 100,000 characters long.
  const fs::path wild_key =
      write_script("wildkey", "4 tap \x1b[2J\n" + std::string(100000, 'K') + "\n");
  const fs::path dir = temp_path("a-directory");
  fs::create_directories(dir);
  const fs::path big = temp_path("big");
  std::ofstream(big).put('#');
  fs::resize_file(big, (16u << 20) + 1);
  const fs::path exists = write_script("exists", "1 tap D\n");
  const fs::path out = temp_path("out");
  const std::string in_same_place = (out.parent_path() / "." / out.filename()).string();
  struct Case {
    std::string args;
    std::vector<std::string> message;
  };
#if defined(_WIN32)
  // The command line is read wide: a byte arrives as the ANSI code page's character for it.
  const std::string outside_bytes = "not expected: ";
#else
  const std::string outside_bytes = "not expected: \\xFF\\xFF";
#endif
  const Case cases[] = {
      // Numbers.
      {"--headless --frames x", {"--frames: a whole number from 1 to", "'x'"}},
      {"--headless --frames 0", {"--frames: a whole number from 1 to", "'0'"}},
      {"--headless --frames 99999999999999999999", {"--frames: a whole number", "'9999"}},
      {"--headless --seed -1", {"--seed: a whole number from 0 to", "'-1'"}},
      {"--headless --seed 18446744073709551616", {"--seed: a whole number", "'1844"}},
      {"--headless --volume 101", {"--volume: a whole number from 0 to 100", "'101'"}},
      {"--headless --volume -1", {"--volume: a whole number from 0 to 100", "'-1'"}},
      {"--headless --volume 50.5", {"--volume: a whole number from 0 to 100", "'50.5'"}},
      {"--headless --volume", {"--volume"}},
      {"--headless --scale 0", {"--scale: a whole number from 1 to 16", "'0'"}},
      {"--headless --scale 17", {"--scale: a whole number from 1 to 16", "'17'"}},
      {"--headless --bogus", {"bogus"}},
      {"--help >/dev/full", {"standard output: write failed"}},
      // Outside bytes in a value or an argument: escaped once, and cut short.
      {"--headless --frames 'a\x1b\\b'", {"not 'a\\x1B\\\\b'"}},
      {"--headless '" + std::string(300, '\xff') + "'", {outside_bytes, "..."}},
      // Scripts.
      {"--headless --input " + bad_script.string(), {bad_script.string(), "line 3", "hold"}},
      {"--headless --input " + bad_key.string(), {"line 1", "Shift"}},
      {"--headless --input " + wild_key.string(), {"line 1", "'\\x1B[2J'"}},
      {"--headless --input " + wild_key.string() + "x", {"not found"}},
      {"--headless --input /nonexistent/keys.txt", {"/nonexistent/keys.txt", "not found"}},
      {"--headless --input '/nonexistent/two\nlines'", {"/nonexistent/two\\nlines"}},
      {"--headless --input " + dir.string(), {dir.string(), "not a regular file"}},
      {"--headless --replay /dev/zero", {"/dev/zero: not a regular file"}},
      {"--headless --input " + big.string(), {big.string(), "larger than 16 MiB"}},
      {"--headless --replay " + exists.string(), {"not a whole recording", "'seed'"}},
      // A replay is the run it recorded: its seed and window mode are the recording's.
      {"--headless --replay " + exists.string() + " --seed 3",
       {"--seed: a replay plays with the seed it was recorded with"}},
      {"--replay " + exists.string() + " --fullscreen",
       {"--fullscreen: a replay starts in the window mode it was recorded in"}},
      {"--headless --input " + late_fullscreen.string(), {"line 2", "before the first event"}},
      {"--headless --input " + bad_fullscreen.string(), {"line 2", "'fullscreen on' or"}},
      // Outputs: refused before the game runs, or their failed writes reported.
      {"--headless --data /nonexistent/data", {"/nonexistent/data"}},
      {"--headless --frames 1 --trace /nonexistent/dir/trace", {"/nonexistent/dir/trace"}},
      {"--headless --frames 1 --screenshot /nonexistent/dir/shot.png",
       {"/nonexistent/dir/shot.png: cannot be written"}},
      {"--headless --frames 1 --screenshot " + dir.string(), {"is a directory"}},
      {"--headless --frames 5 --screenshot /dev/full", {"/dev/full: write failed"}},
      {"--headless --frames 5 --trace /dev/full", {"/dev/full: write failed"}},
      {"--headless --frames 5 --record /dev/full", {"/dev/full: write failed"}},
      {"--headless --frames 5 --trace " + out.string() + " --record " + in_same_place,
       {"--trace and --record name the same file"}},
      {"--headless --frames 5 --input " + exists.string() + " --screenshot " + exists.string(),
       {"--input and --screenshot name the same file"}},
      // The player's files are named files too: not written over, nor written by the game
      // as a settings file before it is refused.
      {"--headless --frames 5 --trace " + out.string() + " --settings " + in_same_place,
       {"--trace and --settings name the same file"}},
      {"--headless --frames 5 --best " + exists.string() + " --input " + exists.string(),
       {"--input and --best name the same file"}},
  };
  for (const Case& c : cases) {
#if defined(_WIN32)
    if (c.args.find("/dev/") != std::string::npos)
      continue;  // no /dev/full or /dev/zero on Windows
#endif
    const bool traced = c.args.find("--trace") != std::string::npos;
    const RunResult r = run_driftmark(c.args + (traced ? "" : " --trace -"));
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_LT(r.err.size(), 300u) << c.args;
    for (const std::string& m : c.message)
      EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    // Refused before the first frame, or (a failed write) at the end, never half way.
    EXPECT_TRUE(r.out.empty() || trace_lines(r.out).size() == 5u) << c.args;
  }
  // Nothing was left under a name asked for, and no temporary file beside it.
  EXPECT_FALSE(fs::exists(out));
  const std::string mine = temp_path("").filename().string();
  for (const auto& e : fs::directory_iterator(out.parent_path())) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.rfind(mine, 0) == 0 && name.find(".part-") != std::string::npos) << name;
  }
  EXPECT_EQ(read_file(exists), "1 tap D\n");
  for (const fs::path& p :
       {bad_script, bad_key, late_fullscreen, bad_fullscreen, wild_key, dir, big, exists})
    fs::remove(p);
}

// An output refused after others were opened: the game does not start, and the temporary files
// of those opened first are gone with it.
TEST(Cli, ALaterOutputRefusedLeavesNoTemporaryFileOfTheEarlierOnes) {
  const fs::path dir = temp_path("later-refused");
  fs::remove_all(dir);
  fs::create_directories(dir / "a-folder");
  const std::string rec = " --record " + (dir / "rec").string();
  const std::string shot = " --screenshot " + (dir / "shot.png").string();
  const std::string folder = (dir / "a-folder").string();
  for (const std::string& outputs :
       {rec + " --screenshot " + folder, rec + shot + " --trace " + folder,
        rec + shot + " --share " + folder}) {
    const RunResult r = run_driftmark("--headless --frames 5" + outputs);
    EXPECT_EQ(r.status, 2) << outputs;
    EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename(), "a-folder") << outputs << ": left behind";
  }
  fs::remove_all(dir);
}

TEST(Cli, ARecordedRunReplaysFrameForFrame) {
  // Without a seed of its own, the recording names the one the run used.
  const fs::path keys =
      write_script("play", "5 down D\n20 down W\n40 down Space\n41 tap R\n70 up Space\n");
  const fs::path rec = temp_path("recording");
  const RunResult played = run_driftmark("--headless --frames 300 --input " + keys.string() +
                                         " --record " + rec.string() + " --trace -");
  ASSERT_EQ(played.status, 0) << played.err;
  const std::string recording = read_file(rec);
  EXPECT_EQ(recording.rfind("seed ", 0), 0u) << recording;
  const RunResult replayed =
      run_driftmark("--headless --frames 300 --replay " + rec.string() + " --trace -");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, played.out);
  // Recording a replay gives the same recording back.
  const fs::path again = temp_path("recording-again");
  ASSERT_EQ(run_driftmark("--headless --frames 300 --replay " + rec.string() + " --record " +
                          again.string())
                .status,
            0);
  EXPECT_EQ(read_file(again), recording);
  const RunResult both =
      run_driftmark("--headless --replay " + rec.string() + " --input " + keys.string());
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "driftmark: --input and --replay exclude each other (see --help)\n");
  for (const fs::path& p : {keys, rec, again})
    fs::remove(p);
}

// Nothing is shown or heard headless: the window and sound options change nothing there.
TEST(Cli, HeadlessRunsIgnoreTheWindowAndSoundOptions) {
  const std::string run = "--headless --frames 200 --seed 4 --trace -";
  const RunResult plain = run_driftmark(run);
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const std::string extra :
       {"--fullscreen", "--volume 0", "--volume 100 --mute", "--scale 5"}) {
    const RunResult r = run_driftmark(run + " " + extra);
    EXPECT_EQ(r.status, 0) << extra << ": " << r.err;
    EXPECT_EQ(r.out, plain.out) << extra;
  }
}

// In a window (SDL's dummy drivers): --fullscreen starts in full screen and P still toggles;
// the volume changes nothing that the game sees.
TEST(Cli, AWindowStartsInFullScreenAndPlaysTheSameAtAnyVolume) {
  const fs::path keys = write_script("toggle", "seed 4\n30 tap P\n60 tap P\n");
  const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  const std::string run = "--frames 90 --trace - --input " + keys.string();
  const RunResult plain = run_driftmark(run, env);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const RunResult full = run_driftmark(run + " --fullscreen", env);
  ASSERT_EQ(full.status, 0) << full.err;
  const auto a = trace_lines(plain.out), b = trace_lines(full.out);
  ASSERT_EQ(a.size(), 90u);
  ASSERT_EQ(b.size(), 90u);
  EXPECT_EQ(a[0]["fullscreen"], false);
  EXPECT_EQ(b[0]["fullscreen"], true);
  EXPECT_EQ(b[29]["fullscreen"], true);
  EXPECT_EQ(b[30]["fullscreen"], false) << "P leaves full screen in the next frame";
  EXPECT_EQ(b[60]["fullscreen"], true);
  EXPECT_EQ(a[30]["fullscreen"], true);
  for (const std::string extra : {"--volume 0", "--volume 37", "--mute", "--scale 1"}) {
    const RunResult r = run_driftmark(run + " " + extra, env);
    EXPECT_EQ(r.status, 0) << extra << ": " << r.err;
    EXPECT_EQ(r.out, plain.out) << extra;
  }
  fs::remove(keys);
}

// A recording names the window mode it started in, so that its replay, headless or in a window,
// starts in it too; one from before that line starts out of full screen.
TEST(Cli, ARecordingStartsItsReplayInItsWindowMode) {
  const fs::path keys = write_script("toggle-rec", "30 tap P\n70 tap P\n");
  const fs::path rec = temp_path("window-rec"), old = temp_path("window-rec-old");
  const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  struct Case {
    std::string options;
    const char* line;
  };
  for (const Case& c : {Case{"", "fullscreen off"}, Case{" --fullscreen", "fullscreen on"},
                        Case{" --headless", "fullscreen off"},
                        Case{" --headless --fullscreen", "fullscreen off"}}) {
    const RunResult played = run_driftmark(
        "--frames 150 --trace - --input " + keys.string() + " --record " + rec.string() + c.options,
        env);
    ASSERT_EQ(played.status, 0) << c.options << ": " << played.err;
    const std::string recording = read_file(rec);
    EXPECT_EQ(recording.substr(recording.find('\n') + 1, std::string(c.line).size() + 1),
              std::string(c.line) + "\n")
        << c.options;
    // In a window too, for the two recorded in one (a window's frames take real time).
    std::vector<std::string> replays = {"--headless"};
    if (c.options.find("--headless") == std::string::npos)
      replays.emplace_back("");
    for (const std::string& replay : replays) {
      const RunResult r = run_driftmark(replay + " --trace - --replay " + rec.string(), env);
      EXPECT_EQ(r.status, 0) << c.options << ", replayed " << replay << ": " << r.err;
      EXPECT_EQ(r.out, played.out) << c.options << ", replayed " << replay;
    }
    // Without the line, as recordings were before it, a replay starts out of full screen.
    std::string before = recording;
    before.erase(before.find(c.line), std::string(c.line).size() + 1);
    sim::write_file(old, before);
    const RunResult r = run_driftmark("--headless --trace - --replay " + old.string());
    EXPECT_EQ(r.status, std::string(c.line) == "fullscreen on" ? 3 : 0) << c.options;
    if (r.status == 0)
      EXPECT_EQ(r.out, played.out) << c.options;
    else
      EXPECT_EQ(trace_lines(r.out).at(0)["fullscreen"], false) << c.options;
  }
  for (const fs::path& p : {keys, rec, old})
    fs::remove(p);
}

TEST(Cli, HelpAndVersion) {
  const RunResult help = run_driftmark("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  for (const std::string option : {"--fullscreen", "--volume", "--mute", "--vsync", "--scale"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_NE(help.out.find("Pads: the d-pad or the left stick moves"), std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("Back and Start together quit"), std::string::npos) << help.out;
  // Every line fits a console of 80 columns, where an 80th character already moves on a line,
  // and an option's line holds its name, its value's and what it does, in words a player knows.
  std::istringstream lines(help.out);
  const std::regex option_line("  (-h,)?--[a-z-]+( [A-Z]+)? +[a-zP(].*");
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    if (line.rfind("  -", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, option_line)) << line;
    }
  }
  EXPECT_EQ(help.out.find("randomize"), std::string::npos) << help.out;
  const RunResult version = run_driftmark("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("driftmark ", 0), 0u);
}

}  // namespace

// The runner behind these tests: a game that gives no output says why where it did not run its
// course (it could not start, or a signal or an exception ended it), so that a test that finds no
// trace shows the cause with the standard error it prints. A replay under Wine once gave no trace
// at all, and nothing said why.
TEST(Runner, AProgramThatDidNotRunSaysWhyInPlaceOfNoOutput) {
  const sim::RunResult missing = sim::run_program(sim::temp_path("no-such-program"), "--headless");
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.not_run.find("cannot be started"), std::string::npos) << missing.not_run;
  EXPECT_NE(missing.err.find("no-such-program: cannot be started"), std::string::npos)
      << missing.err;
#if !defined(_WIN32)
  const sim::RunResult killed = sim::run_program("/bin/sh", "-c 'kill -SEGV $$'");
  EXPECT_EQ(killed.status, -1);
  EXPECT_EQ(killed.not_run, "ended by signal 11");
#endif
  const sim::RunResult ran = sim::run_driftmark("--version");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.not_run, "");
}
