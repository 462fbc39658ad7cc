// Run codes on the command line: --share writes a run's code (or link), --replay plays a code, a
// link or a file holding one and says whether it verified, and the best run is kept beside the
// best times and shared with --share-best; a ghost races a run in the picture alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "content/decode.hpp"
#include "engine/resources.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"

namespace {

namespace fs = std::filesystem;
using sim::read_file;
using sim::run_driftmark;
using sim::RunResult;
using sim::temp_path;
using sim::write_file;

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class Sharing : public testing::Test {
 protected:
  void SetUp() override {
    // Two restarts (R) before the game's end; D and W move the figure, Space focuses.
    write_file(keys_,
               "5 down D\n20 down W\n40 down Space\n300 tap R\n370 up Space\n430 up W\n"
               "900 tap R\n950 down A\n");
    const RunResult r =
        run_driftmark("--headless --seed 7 --frames 1300 --input " + keys_.string() + " --record " +
                      rec_.string() + " --share " + code_.string() + " --trace " + trace_.string());
    ASSERT_EQ(r.status, 0) << r.err;
    code_text_ = first_line(read_file(code_));
    ASSERT_EQ(code_text_.substr(0, 2), "1.");
  }
  void TearDown() override {
    for (const fs::path& p : {keys_, rec_, code_, trace_, other_})
      fs::remove(p);
  }

  fs::path keys_ = temp_path("share-keys"), rec_ = temp_path("share-rec"),
           code_ = temp_path("share-code"), trace_ = temp_path("share-trace"),
           other_ = temp_path("share-other");
  std::string code_text_;
};

TEST_F(Sharing, ACodeALinkOrAFileOfEitherReplaysTheSameTraceAndVerifies) {
  write_file(other_, "https://example.org/driftmark/index.html#speed=4&run=" + code_text_ + "\n");
  for (const std::string& run : {code_text_, code_.string(), other_.string(),
                                 "'https://example.org/index.html#run=" + code_text_ + "'"}) {
    SCOPED_TRACE(run);
    const fs::path trace = temp_path("share-replayed");
    const RunResult r = run_driftmark("--headless --replay " + run + " --trace " + trace.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Verified: best time 4.02, 1300 frames\n");
    EXPECT_EQ(read_file(trace), read_file(trace_));
    fs::remove(trace);
  }
}

TEST_F(Sharing, ARecordingBecomesTheSameCodeAndALinkWithAPage) {
  RunResult r = run_driftmark("--headless --replay " + rec_.string() + " --share -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, code_text_ + "\n");
  r = run_driftmark("--headless --replay " + rec_.string() +
                    " --share - --share-page https://example.org/index.html");
  EXPECT_EQ(r.out, "https://example.org/index.html#run=" + code_text_ + "\n");
}

TEST_F(Sharing, ACodeThatIsNotItsRunIsRefusedInOneLine) {
  std::string changed = code_text_;
  changed[20] = changed[20] == 'A' ? 'B' : 'A';
  sim::DataCopy data("share-data");
  nlohmann::json doc = data.doc();
  doc["name_of_nothing"] = 1;  // another game.json, the same game
  data.set_doc(doc);
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"--replay " + changed, 2, "driftmark: Not verified: run code: "},
      {"--replay " + code_text_.substr(0, code_text_.size() - 5), 2,
       "driftmark: Not verified: run code: "},
      {"--replay 9." + code_text_.substr(2), 2,
       "driftmark: Not verified: run code: unknown version 9"},
      {"--replay " + code_text_ + " --data " + data.dir().string(), 3,
       "driftmark: Not verified: another game data\n"},
      {"--replay " + code_text_ + " --frames 100", 0,
       "driftmark: Not verified: stopped at frame 100 of 1300\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = run_driftmark("--headless " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The player's own play in the window keeps its best run beside its best time; --share-best
// writes it, and it verifies. Headless play and --no-save keep none.
TEST(BestRun, IsKeptForThePlayersOwnPlayAndShared) {
  const fs::path home = temp_path("best-run-home");
  const std::string env = "XDG_DATA_HOME=" + home.string() + " APPDATA=" + home.string() +
                          " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  RunResult r = run_driftmark("--headless --frames 200", env);
  EXPECT_EQ(r.status, 0) << r.err;
  r = run_driftmark("--share-best -", env);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no best run"), std::string::npos) << r.err;
  r = run_driftmark("--frames 200", env);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_driftmark("--share-best - --share-page https://example.org/", env);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.rfind("https://example.org/#run=1.", 0), 0u) << r.out;
  const std::string code = first_line(r.out);
  r = run_driftmark("--headless --replay " + code);
  EXPECT_EQ(r.status, 0) << r.err;
  // The best run ended by a touch before frame 200: its code ends there.
  EXPECT_EQ(r.out.rfind("Verified: best time ", 0), 0u) << r.out;
  r = run_driftmark("--share-best - --no-save", env);
  EXPECT_EQ(r.status, 2);
  fs::remove_all(home);
}

namespace ghost {

std::uint64_t position_at(const std::string& trace, std::size_t frame, const char* axis) {
  const auto lines = sim::trace_lines(trace);
  return static_cast<std::uint64_t>(
      (*sim::trace_instance(lines.at(frame - 1), "obj_player"))[axis].get<double>() + 0.5);
}

engine::Image picture(const fs::path& png) {
  const std::string bytes = read_file(png);
  engine::Image image;
  std::string why;
  EXPECT_TRUE(content::decode_png(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, image, why))
      << why;
  return image;
}

// A ghost changes the picture and nothing else: the same trace, recording and code with it or
// without it; in the picture its figure where its run is and a mark where its last run ended.
TEST(Ghost, RacesInThePictureAloneAndMarksWhereItEnded) {
  // The ghost goes right, stops, and a line ends its run at frame 171 (the restart at 172).
  const fs::path ghost_keys = temp_path("ghost-keys"), ghost = temp_path("ghost-code"),
                 keys = temp_path("ghost-player-keys");
  write_file(ghost_keys, "5 down D\n40 up D\n");
  write_file(keys, "1 down Space\n5 down A\n30 up A\n");
  RunResult r = run_driftmark("--headless --seed 7 --frames 400 --trace - --input " +
                              ghost_keys.string() + " --share " + ghost.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ghost_trace = r.out;
  ASSERT_NE(sim::trace_lines(ghost_trace).at(171)["change"], nullptr);
  std::string out[2];
  for (int with = 0; with < 2; ++with) {
    const std::string name = with ? "ghost-on" : "ghost-off";
    r = run_driftmark("--headless --seed 7 --frames 200 --trace - --input " + keys.string() +
                      " --screenshot " + temp_path(name + ".png").string() + " --record " +
                      temp_path(name + ".rec").string() + " --share - " +
                      (with ? "--ghost " + ghost.string() : ""));
    ASSERT_EQ(r.status, 0) << r.err;
    out[with] = r.out;
  }
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(read_file(temp_path("ghost-off.rec")), read_file(temp_path("ghost-on.rec")));

  const engine::Image off = picture(temp_path("ghost-off.png"));
  const engine::Image on = picture(temp_path("ghost-on.png"));
  ASSERT_EQ(off.rgba.size(), on.rgba.size());
  // The figure of the ghost's new run at frame 200, and the mark of the run that ended.
  const std::uint64_t fx = position_at(ghost_trace, 200, "x"),
                      fy = position_at(ghost_trace, 200, "y");
  const std::uint64_t mx = position_at(ghost_trace, 172, "x"),
                      my = position_at(ghost_trace, 172, "y");
  ASSERT_GT(mx, fx + 20);
  int changed = 0;
  for (std::size_t i = 0; i < on.rgba.size(); i += 4) {
    if (std::equal(&on.rgba[i], &on.rgba[i] + 4, &off.rgba[i]))
      continue;
    ++changed;
    const std::uint64_t x = i / 4 % static_cast<std::size_t>(on.width);
    const std::uint64_t y = i / 4 / static_cast<std::size_t>(on.width);
    auto near = [&](std::uint64_t cx, std::uint64_t cy, std::uint64_t d) {
      return x + d >= cx && x <= cx + d && y + d >= cy && y <= cy + d;
    };
    EXPECT_TRUE(near(fx, fy, 12) || near(mx, my, 4)) << x << "," << y;
  }
  EXPECT_GT(changed, 20);
  // The mark is a cross in its own colour; the figure is see-through, so the room shows in it.
  const std::size_t at = (my * static_cast<std::uint64_t>(on.width) + mx + 3) * 4;
  EXPECT_EQ((std::vector<int>{on.rgba[at], on.rgba[at + 1], on.rgba[at + 2]}),
            (std::vector<int>{0xA0, 0x00, 0xC8}));
  const std::size_t centre = (fy * static_cast<std::uint64_t>(on.width) + fx) * 4;
  EXPECT_NE(on.rgba[centre], off.rgba[centre]);
  EXPECT_GT(on.rgba[centre], 0x20);  // not the opaque figure's black
  for (const std::string name : {"ghost-on", "ghost-off"})
    for (const char* ext : {".png", ".rec"})
      fs::remove(temp_path(name + ext));
  for (const fs::path& p : {ghost_keys, ghost, keys})
    fs::remove(p);
}

}  // namespace ghost

}  // namespace
