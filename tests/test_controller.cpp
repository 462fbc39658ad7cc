// obj_control: the start of every run, the timer, the one pickup, and R, Escape and P.

#include <gtest/gtest.h>

#include "game_rooms.hpp"
#include "sim/harness.hpp"

namespace {

using namespace content;
using game_rooms::time_of;
using sim::bare_room;
using sim::Harness;

// The controller and a player, no lines: nothing ends the run by itself.
engine::Room quiet_room(std::vector<engine::PlacedInstance> more = {}) {
  std::vector<engine::PlacedInstance> placed = {{obj_control, 0, 0}, {obj_player, 320, 180}};
  placed.insert(placed.end(), more.begin(), more.end());
  return bare_room(640, 360, placed);
}

TEST(Controller, EveryRunStartsFullAtTimeZeroAndSixtyStepsWithTheMusic) {
  Harness h(quiet_room());
  EXPECT_EQ(h.stam(), 1);
  EXPECT_EQ(time_of(h), 0);
  EXPECT_EQ(h.engine().speed(), 60);
  h.frame();
  EXPECT_EQ(h.last_sounds(), std::vector<std::string>{"snd_music"});
  EXPECT_EQ(time_of(h), 0.0166666666666667);
  h.frames(59);
  EXPECT_EQ(time_of(h), 1.0000000000000027);
  EXPECT_EQ(h.clock().now_ns(), 59 * 1'000'000'000ll / 60);  // 59 periods after frame 1
}

TEST(Controller, KeepsExactlyOnePickupAtARandomPointOfTheRoom) {
  Harness h(quiet_room(), 3);
  h.frame();
  ASSERT_EQ(h.count(obj_extra), 1);
  const engine::Instance& pickup = h.one(obj_extra);
  EXPECT_EQ(pickup.rest().depth, 120);
  const engine::InstanceId id = pickup.rest().id;
  h.frames(300);
  ASSERT_EQ(h.count(obj_extra), 1);
  EXPECT_EQ(h.one(obj_extra).rest().id, id);  // never replaced while it exists
}

TEST(Controller, PickupPositionsSpanTheWholeRoom) {
  // Over many draws x and y cover [0, width) and [0, height) with no margin.
  Harness h(quiet_room(), 11);
  double min_x = 1e9, max_x = -1, min_y = 1e9, max_y = -1;
  for (int i = 0; i < 800; ++i) {
    h.frame();
    if (h.count(obj_extra) == 0)
      continue;  // made on top of the player and collected at once
    engine::Instance& p = h.mut(obj_extra);
    min_x = std::min<double>(min_x, p.x), max_x = std::max<double>(max_x, p.x);
    min_y = std::min<double>(min_y, p.y), max_y = std::max<double>(max_y, p.y);
    // Collect it by moving it onto the player; the next frame makes a new one.
    p.x = h.one(obj_player).x;
    p.y = h.one(obj_player).y;
  }
  EXPECT_LT(min_x, 20);
  EXPECT_GT(max_x, 620);
  EXPECT_LT(min_y, 20);
  EXPECT_GT(max_y, 340);
  EXPECT_GE(min_x, 0);
  EXPECT_LT(max_x, 640);
  EXPECT_GE(min_y, 0);
  EXPECT_LT(max_y, 360);
}

TEST(Controller, ACollectedPickupIsReplacedInTheNextFramesStep) {
  Harness h(quiet_room());
  h.frame();
  engine::Instance& p = h.mut(obj_extra);
  p.x = 320;
  p.y = 180;
  const engine::InstanceId old = p.rest().id;
  h.frame();  // collected in this frame's collision phase
  EXPECT_EQ(h.count(obj_extra), 0);
  EXPECT_EQ(h.stam(), 1 + 0.0666666666666667);
  h.frame();
  ASSERT_EQ(h.count(obj_extra), 1);
  EXPECT_NE(h.one(obj_extra).rest().id, old);
}

TEST(Controller, ARoomThatPlacesItsOwnPickupGetsNoOtherUntilItIsGone) {
  Harness h(quiet_room({{obj_extra, 600, 40}}));
  const engine::InstanceId placed = h.one(obj_extra).rest().id;
  h.frames(120);
  ASSERT_EQ(h.count(obj_extra), 1);
  EXPECT_EQ(h.one(obj_extra).rest().id, placed);
  h.mut(obj_extra).x = 320;
  h.mut(obj_extra).y = 180;
  h.frame();
  h.frame();
  ASSERT_EQ(h.count(obj_extra), 1);
  EXPECT_NE(h.one(obj_extra).rest().id, placed);
}

TEST(Controller, RRestartsTheRunInTheFrameItIsPressedAndTheMusicGoesOn) {
  Harness h(quiet_room());
  h.down('D');
  h.frames(90);
  h.mut(obj_player).x = 500;
  const double x_before = h.one(obj_player).x;
  h.tap('R');
  h.frame();
  EXPECT_EQ(h.last_change(), engine::Change::restart);
  // The frame stopped in the keyboard phase: the timer did not advance and nothing moved.
  EXPECT_EQ(time_of(h), 0);
  EXPECT_EQ(h.one(obj_player).x, 320);
  EXPECT_NE(x_before, 320);
  h.frame();
  EXPECT_EQ(h.last_sounds(), std::vector<std::string>{});  // not started twice
  EXPECT_EQ(time_of(h), 0.0166666666666667);
}

TEST(Controller, RDuringTheFreezeGivesOneRestartNotTwo) {
  Harness h(quiet_room({{obj_lines, 330, 180}}));
  h.frame();  // the line sits on the player: the run fails in frame 1
  EXPECT_EQ(h.last_sounds(), (std::vector<std::string>{"snd_music", "snd_fail"}));
  EXPECT_EQ(h.engine().speed(), 1.5);
  h.tap('R');  // pressed during the one-second freeze
  h.frame();
  EXPECT_EQ(h.last_change(), engine::Change::restart);
  EXPECT_EQ(h.engine().speed(), 60);  // the new run's Create
  h.mut(obj_lines).x = 600;           // out of the way
  h.frame();
  EXPECT_EQ(h.last_change(), engine::Change::none);
  EXPECT_EQ(time_of(h), 0.0166666666666667);
}

TEST(Controller, EscapeEndsTheGameInThatFrame) {
  Harness h(quiet_room());
  h.frames(10);
  h.tap(engine::vk::escape);
  EXPECT_FALSE(h.frame());
  EXPECT_EQ(h.last_change(), engine::Change::end);
  EXPECT_TRUE(h.engine().ended());
  EXPECT_FALSE(h.frame());
  EXPECT_EQ(h.engine().frame(), 11u);
}

TEST(Controller, PTogglesFullScreenFromTheNextFrameAndTwiceReturns) {
  Harness h(quiet_room());
  h.tap('P');
  h.frame();
  EXPECT_FALSE(h.engine().fullscreen());  // asked for; takes effect at the next pacing
  h.frame();
  EXPECT_TRUE(h.engine().fullscreen());
  h.tap('P');
  h.frames(2);
  EXPECT_FALSE(h.engine().fullscreen());
  EXPECT_EQ(h.last_change(), engine::Change::none);  // the run goes on
}

TEST(Controller, FullScreenSurvivesARestart) {
  Harness h(quiet_room());
  h.tap('P');
  h.frames(2);
  h.tap('R');
  h.frames(2);
  EXPECT_TRUE(h.engine().fullscreen());
}

}  // namespace
