// A whole run through the real executable: a scripted player focuses through a line, collects a
// pickup, is hit and starts again, and the trace says so the same way every time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/objects.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"
#include "sim/harness.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sim::run_driftmark;
using sim::RunResult;
using sim::trace_instance;
using sim::trace_lines;

constexpr double kPickup = 0.0666666666666667;

// A copy of the shipped data whose room holds the controller, the player at (320, 180), one
// vertical line at x = 420 and a pickup at (320, 120): the room the script was written for.
class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_ = std::make_unique<sim::DataCopy>("run");
    dir_ = copy_->dir();
    json game = copy_->doc();
    for (json& layer : game["rooms"][0]["layers"]) {
      if (layer["name"] == "Instances")
        layer["instances"] = json::array({{{"object", "obj_player"}, {"x", 320}, {"y", 180}}});
      if (layer["name"] == "Instances_1")
        layer["instances"] =
            json::array({{{"object", "obj_lines"}, {"x", 420}, {"y", 180}, {"image_yscale", 20}},
                         {{"object", "obj_extra"}, {"x", 320}, {"y", 120}}});
    }
    copy_->set_doc(game);
  }
  void TearDown() override { copy_.reset(); }

  RunResult play(int frames) {
    return run_driftmark("--headless --data " + dir_.string() + " --input " + DRIFTMARK_SCRIPT_DIR +
                         "/focus_pickup_fail.txt --frames " + std::to_string(frames) +
                         " --trace -");
  }

  std::unique_ptr<sim::DataCopy> copy_;
  fs::path dir_;
};

TEST_F(ScriptedRun, FocusesThroughALineCollectsAPickupFailsAndStartsAgain) {
  const RunResult r = play(200);
  ASSERT_EQ(r.status, 0);
  const std::vector<json> t = trace_lines(r.out);
  ASSERT_EQ(t.size(), 200u);
  auto at = [&t](int frame) -> const json& { return t[static_cast<std::size_t>(frame - 1)]; };
  EXPECT_EQ(at(1)["sounds"], json::array({"snd_music"}));

  // Focus through the line: frames in which the line's centre is within 4 pixels of the player's
  // (so the two boxes surely overlap) pass at focus speed with no failure.
  int focused_overlaps = 0;
  for (const json& line : t) {
    const json* p = trace_instance(line, "obj_player");
    const json* l = trace_instance(line, "obj_lines");
    if (p == nullptr || l == nullptr || line["frame"] > 60)
      continue;
    if (std::abs((*l)["x"].get<double>() - (*p)["x"].get<double>()) <= 4) {
      EXPECT_EQ((*p)["vars"]["spee"], 2) << line["frame"];
      EXPECT_EQ(line["sounds"], json::array()) << line["frame"];
      ++focused_overlaps;
    }
  }
  EXPECT_GE(focused_overlaps, 3);

  // The failure: snd_fail and the slow speed in frame N, the restart in frame N+1 with nothing
  // moved, and a fresh run from N+2 on.
  int n = 0;  // the first frame with snd_fail
  for (int f = 1; f <= 200 && n == 0; ++f) {
    for (const json& s : at(f)["sounds"])
      n = s == "snd_fail" ? f : n;
  }
  ASSERT_GT(n, 60);
  ASSERT_LE(n + 2, 200);

  // The pickup, before the failure: stam rises by exactly its amount in one frame, the placed
  // pickup is gone, and the next frame has a new one somewhere else.
  int collected = 0;
  for (int f = 2; f < n; ++f) {
    const double before = at(f - 1)["stam"], after = at(f)["stam"];
    if (after <= before)
      continue;
    ++collected;
    EXPECT_EQ(after, before + kPickup) << f;
    EXPECT_EQ(trace_instance(at(f), "obj_extra"), nullptr) << f;
    const json* next = trace_instance(at(f + 1), "obj_extra");
    ASSERT_NE(next, nullptr);
    EXPECT_NE((*next)["y"], 120);
  }
  EXPECT_EQ(collected, 1);

  EXPECT_EQ(at(n)["speed"], 1.5);
  EXPECT_EQ(at(n)["change"], nullptr);
  EXPECT_EQ((*trace_instance(at(n), "obj_player"))["alarm0"], 1);
  EXPECT_EQ(at(n + 1)["change"], "restart");
  EXPECT_EQ(at(n + 1)["sounds"], json::array());
  // Frame N+1 ended in its alarm phase: only the alarm counted down, nothing else moved.
  json frozen = at(n)["instances"];
  for (json& i : frozen) {
    if (i["object"] == "obj_player")
      i["alarm0"] = 0;
  }
  EXPECT_EQ(at(n + 1)["instances"], frozen);
  EXPECT_EQ(at(n + 2)["speed"], 60);
  EXPECT_EQ(at(n + 2)["stam"], 1);
  EXPECT_EQ(at(n + 2)["sounds"], json::array());  // the music was not started a second time
  EXPECT_EQ((*trace_instance(at(n + 2), "obj_control"))["vars"]["time"].get<double>(),
            0.0166666666666667);
  EXPECT_EQ((*trace_instance(at(n + 2), "obj_lines"))["x"], 416);  // back from its placed 420
  EXPECT_EQ((*trace_instance(at(n + 2), "obj_extra"))["y"], 120);  // the placed pickup is back
}

TEST_F(ScriptedRun, TheSameScriptAndSeedGiveTheSameTrace) {
  const RunResult a = play(200);
  const RunResult b = play(200);
  ASSERT_EQ(a.status, 0);
  EXPECT_FALSE(a.out.empty());
  EXPECT_EQ(a.out, b.out);
}

// The shipped level: a fair start, and nowhere to wait out the game.
TEST(Level, AnIdlePlayerSurvivesTheFirstTwoSecondsButNotTheFifth) {
  sim::Harness h(3);
  int frame = 0;
  bool failed = false;
  while (!failed && frame < 300) {
    h.frame();
    ++frame;
    for (const std::string& s : h.last_sounds())
      failed = failed || s == "snd_fail";
  }
  EXPECT_TRUE(failed);
  EXPECT_GT(frame, 120);
}

TEST(Level, EveryPlaceInTheRoomLiesInTheSweepOfSomeLine) {
  // An obj_lines instance sweeps the rows its box covers across the whole width, an obj_lines1
  // the columns its box covers across the whole height. A spot whose rows no obj_lines reaches
  // and whose columns no obj_lines1 reaches would be safe forever.
  using namespace content;
  sim::Harness h;
  std::vector<engine::Box> rows, cols;  // the placed lines' boxes at the start
  for (int object : {obj_lines, obj_lines1}) {
    for (const engine::Instance* l : h.of(object)) {
      engine::Box b{};
      ASSERT_TRUE(h.engine().bounding_box(*l, b));
      (object == obj_lines ? rows : cols).push_back(b);
    }
  }
  const engine::Room& room = h.engine().room();
  engine::Instance& p = h.mut(obj_player);
  auto swept = [&](bool along_y, int at) {
    (along_y ? p.y : p.x) = static_cast<float>(at);
    engine::Box pb{};
    h.engine().bounding_box(p, pb);
    for (const engine::Box& b : along_y ? rows : cols) {
      if (along_y ? !(pb.top > b.bottom || b.top > pb.bottom)
                  : !(pb.left > b.right || b.left > pb.right))
        return true;
    }
    return false;
  };
  int free_rows = 0, free_cols = 0;
  for (int y = 0; y <= room.height; ++y)
    free_rows += swept(true, y) ? 0 : 1;
  for (int x = 0; x <= room.width; ++x)
    free_cols += swept(false, x) ? 0 : 1;
  EXPECT_TRUE(free_rows == 0 || free_cols == 0)
      << free_rows << " rows and " << free_cols << " columns that no line reaches";
}

}  // namespace
