// obj_extra: the refill, once per pickup and uncapped, and the road from one pickup to the next.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_rooms.hpp"
#include "sim/harness.hpp"

namespace {

using namespace content;
using namespace game_rooms;
using sim::bare_room;
using sim::Harness;
namespace vk = engine::vk;

// The controller, the player at (320, 180), a pickup on top of the player and a second one parked
// in a corner, so that the controller places none at random while the test runs.
Harness with_pickup_on_player() {
  return Harness(open_room(320, 180, {{obj_extra, 320, 180}}));
}

TEST(Pickup, AddsItsAmountOnceUncappedAndHurtsNothing) {
  struct Case {
    const char* what;
    double stam, after;
  };
  const Case cases[] = {
      {"full", 1, 1 + 0.0666666666666667},
      {"already over full", 1 + kPickup, 1 + kPickup + 0.0666666666666667},
      {"empty", 0, 0.0666666666666667},
      {"a hair below empty", -4.85722573273506e-17, -4.85722573273506e-17 + 0.0666666666666667},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h = with_pickup_on_player();
    h.engine().globals().stam = c.stam;
    ASSERT_EQ(h.count(obj_extra), 2);
    h.frame();
    EXPECT_EQ(h.stam(), c.after);
    ASSERT_EQ(h.count(obj_extra), 1);
    EXPECT_EQ(h.one(obj_extra).x, 24);  // the one on the player is gone, the parked one stays
    EXPECT_EQ(h.last_sounds(), std::vector<std::string>{"snd_music"});  // no failure
    EXPECT_EQ(h.one(obj_player).alarm(0), -1);
    h.frames(30);
    EXPECT_EQ(h.stam(), c.after);  // once, however long the player stands there
  }
}

TEST(Pickup, FocusLastsTwelveStepsLongerPerPickup) {
  struct Case {
    double stam;
    int focus_steps;
  };
  const Case cases[] = {{1, 192}, {0, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stam);
    Harness h = with_pickup_on_player();
    h.engine().globals().stam = c.stam;
    h.frame();  // collected
    h.down(vk::space);
    int steps = 0;
    while (steps < 400) {
      h.frame();
      if (player_vars(h).spee != 2)
        break;
      ++steps;
    }
    EXPECT_EQ(steps, c.focus_steps);
  }
}

TEST(Pickup, TheNextOneAppearsInTheNextFramesControllerStep) {
  Harness h(open_room(320, 180), 4);
  h.mut(obj_extra).x = 320;  // the parked pickup, moved onto the player
  h.mut(obj_extra).y = 180;
  const engine::InstanceId first = h.one(obj_extra).rest().id;
  int at_frame_end = -1;
  on_frame_end(h, [&at_frame_end](const engine::Engine& e) {
    at_frame_end = 0;
    for (const engine::Instance* i : e.live_instances())
      at_frame_end += i->object == obj_extra ? 1 : 0;
  });
  h.frame();
  EXPECT_EQ(at_frame_end, 0);  // collected and gone before the frame ended
  EXPECT_EQ(h.stam(), 1 + kPickup);
  h.frame();
  ASSERT_EQ(at_frame_end, 1);
  const engine::Instance& next = h.one(obj_extra);
  EXPECT_NE(next.rest().id, first);
  EXPECT_EQ(next.rest().depth, 120);
  EXPECT_EQ(next.hspeed, 0);
  EXPECT_EQ(next.vspeed, 0);
}

TEST(Pickup, OneCreatedOnThePlayerIsCollectedInTheSameFrame) {
  // A room no bigger than the player: wherever the controller puts a pickup, it lands on the
  // player, and the same frame's collision phase collects it. So every frame adds one pickup.
  Harness h(bare_room(16, 16, {{obj_control, 0, 0}, {obj_player, 8, 8}}));
  int at_frame_end = -1;
  on_frame_end(h, [&at_frame_end](const engine::Engine& e) {
    at_frame_end = 0;
    for (const engine::Instance* i : e.live_instances())
      at_frame_end += i->object == obj_extra ? 1 : 0;
  });
  double expected = 1;
  for (int n = 1; n <= 20; ++n) {
    h.frame();
    expected += 0.0666666666666667;
    EXPECT_EQ(at_frame_end, 0) << n;
    EXPECT_EQ(h.stam(), expected) << n;
  }
}

}  // namespace
