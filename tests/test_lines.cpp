// obj_lines and obj_lines1: the sweep, its growing speed, and the two edge tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game_rooms.hpp"
#include "sim/harness.hpp"

namespace {

using namespace content;
using namespace game_rooms;
using sim::bare_room;
using sim::Harness;

// A room holding nothing but lines: no player to touch them, no controller.
Harness lines_only(std::vector<engine::PlacedInstance> placed) {
  return Harness(bare_room(640, 360, std::move(placed)));
}

// theamt after n Step events, added one step at a time as the game does.
double grown(double start, int n) {
  for (int i = 0; i < n; ++i)
    start += kDrain;  // the growth is the same decimal as the drain
  return start;
}

// The position along a line's axis and its motion.
float pos(const engine::Instance& i) {
  return i.object == obj_lines ? i.x : i.y;
}
float motion(const engine::Instance& i) {
  return i.object == obj_lines ? i.hspeed : i.vspeed;
}

TEST(Lines, CreateSetsTheMotionTowardZeroAndTheSpeedVariables) {
  Harness h = lines_only({{obj_lines, 300, 100}, {obj_lines1, 200, 300}});
  const engine::Instance& a = h.one(obj_lines);
  const engine::Instance& b = h.one(obj_lines1);
  EXPECT_EQ(a.hspeed, -4);
  EXPECT_EQ(a.vspeed, 0);
  EXPECT_EQ(line_vars(a).theamt, 4);
  EXPECT_EQ(b.vspeed, -3);
  EXPECT_EQ(b.hspeed, 0);
  EXPECT_EQ(line_vars(b).theamt, 3);
  for (const engine::Instance* i : {&a, &b}) {
    EXPECT_EQ(line_vars(*i).amtadd, 0.00555555555555556);
    EXPECT_NE(line_vars(*i).amtadd, 1.0 / 180);  // the decimal, not the nearest double to 1/180
  }
}

TEST(Lines, TheFirstLegKeepsTheCreateSpeedAndTurnsOnlyStrictlyBeyondZero) {
  struct Case {
    int object;
    float start;
    float create_speed;
    int steps_to_zero;  // the line sits exactly on 0 after these
  };
  const Case cases[] = {{obj_lines, 100, 4, 25}, {obj_lines1, 9, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object == obj_lines ? "obj_lines" : "obj_lines1");
    Harness h = lines_only({c.object == obj_lines ? engine::PlacedInstance{c.object, c.start, 50}
                                                  : engine::PlacedInstance{c.object, 50, c.start}});
    const engine::Instance& l = h.one(c.object);
    for (int n = 1; n <= c.steps_to_zero + 1; ++n) {
      h.frame();
      EXPECT_EQ(motion(l), -c.create_speed) << "step " << n;
      EXPECT_EQ(pos(l), c.start - c.create_speed * static_cast<float>(n)) << "step " << n;
      EXPECT_EQ(line_vars(l).theamt, grown(c.create_speed, n));
    }
    // The step that found it exactly on 0 kept the motion; the next one finds it below 0.
    const int turn = c.steps_to_zero + 2;
    h.frame();
    const double speed = grown(c.create_speed, turn);
    EXPECT_EQ(motion(l), static_cast<float>(speed));  // the value after this step's growth
    EXPECT_EQ(pos(l), static_cast<float>(-c.create_speed + static_cast<float>(speed)));
    // Between the edges the leg keeps the speed it turned with.
    for (int i = 0; i < 10; ++i) {
      h.frame();
      EXPECT_EQ(motion(l), static_cast<float>(speed));
    }
  }
}

TEST(Lines, APlacedLineTurnsOnItsFirstStepOnlyWhenStrictlyBeyondAnEdge) {
  struct Case {
    int object;
    float at;
    int turn;  // 0: keeps the Create motion; +1 or -1: turns toward the far edge or toward 0
  };
  const Case cases[] = {
      {obj_lines, 0, 0},         {obj_lines, -5e-11f, 0},  // within the tolerance
      {obj_lines, -2e-10f, 1},   {obj_lines, -1, 1},      {obj_lines, 640, 0},
      {obj_lines, 640.5f, -1},   {obj_lines, 1000, -1},   {obj_lines1, 0, 0},
      {obj_lines1, -5e-11f, 0},  {obj_lines1, -0.25f, 1}, {obj_lines1, 360, 0},
      {obj_lines1, 360.25f, -1}, {obj_lines1, -1000, 1},
  };
  for (const Case& c : cases) {
    const bool along_x = c.object == obj_lines;
    SCOPED_TRACE(std::string(along_x ? "obj_lines" : "obj_lines1") + " at " + std::to_string(c.at));
    Harness h = lines_only({along_x ? engine::PlacedInstance{c.object, c.at, 50}
                                    : engine::PlacedInstance{c.object, 50, c.at}});
    const engine::Instance& l = h.one(c.object);
    const double create_speed = along_x ? 4 : 3;
    h.frame();
    const float expected = c.turn == 0 ? static_cast<float>(-create_speed)
                                       : static_cast<float>(c.turn * grown(create_speed, 1));
    EXPECT_EQ(motion(l), expected);
  }
}

TEST(Lines, BeyondAnEdgeEveryStepTakesTheCurrentSpeedAgain) {
  // Placed well beyond each edge of its axis, so it takes several steps to come back in.
  struct Case {
    int object;
    float at;
    float far_edge;
  };
  const Case cases[] = {{obj_lines, 660, 640}, {obj_lines, -25, 640}, {obj_lines1, 380, 360}};
  for (const Case& c : cases) {
    const bool along_x = c.object == obj_lines;
    SCOPED_TRACE(std::to_string(c.at));
    Harness h = lines_only({along_x ? engine::PlacedInstance{c.object, c.at, 50}
                                    : engine::PlacedInstance{c.object, 50, c.at}});
    const engine::Instance& l = h.one(c.object);
    const double create_speed = along_x ? 4 : 3;
    int outside = 0;
    float last_turn = 0;
    for (int n = 1; n <= 40; ++n) {
      const float before = pos(l);
      h.frame();
      const double theamt = grown(create_speed, n);
      if (before > c.far_edge) {
        last_turn = static_cast<float>(-theamt);
        ++outside;
      } else if (before < 0) {
        last_turn = static_cast<float>(theamt);
        ++outside;
      }
      if (outside > 0) {
        EXPECT_EQ(motion(l), last_turn) << "step " << n;
      }
      EXPECT_EQ(pos(l), static_cast<float>(static_cast<double>(before) + motion(l)));
    }
    EXPECT_GE(outside, 3);
  }
}

TEST(Lines, AtTwoMovingLeftItGoesToMinusTwoThenTurnsAtTheGrownSpeed) {
  Harness h = lines_only({{obj_lines, 2, 100}});
  const engine::Instance& l = h.one(obj_lines);
  h.frame();
  EXPECT_EQ(l.x, -2);
  EXPECT_EQ(l.hspeed, -4);
  h.frame();
  const float speed = static_cast<float>(grown(4, 2));
  EXPECT_EQ(l.hspeed, speed);
  EXPECT_EQ(l.x, static_cast<float>(-2.0 + static_cast<double>(speed)));
  EXPECT_GT(l.x, 2);
}

TEST(Lines, SpeedGrowsEveryStepWhereverTheLineIs) {
  Harness h = lines_only({{obj_lines, 300, 100}, {obj_lines1, 200, 300}});
  h.frames(60);
  EXPECT_EQ(line_vars(h.one(obj_lines)).theamt, grown(4, 60));
  EXPECT_NEAR(line_vars(h.one(obj_lines)).theamt, 4 + 1.0 / 3, 1e-12);
  EXPECT_EQ(line_vars(h.one(obj_lines1)).theamt, grown(3, 60));
}

TEST(Lines, SweepBackAndForthOnTheirOwnAxisWithoutWrapping) {
  Harness h = lines_only({{obj_lines, 300, 100}, {obj_lines1, 200, 300}});
  const engine::Instance& a = h.one(obj_lines);
  const engine::Instance& b = h.one(obj_lines1);
  float leg_a = a.hspeed, leg_b = b.vspeed;
  int turns_a = 0, turns_b = 0;
  for (int n = 1; n <= 3000; ++n) {
    const float ax = a.x, by = b.y;
    h.frame();
    // Each moves by exactly its motion, on its own axis only.
    ASSERT_EQ(a.x, static_cast<float>(static_cast<double>(ax) + a.hspeed)) << n;
    ASSERT_EQ(b.y, static_cast<float>(static_cast<double>(by) + b.vspeed)) << n;
    ASSERT_EQ(a.y, 100);
    ASSERT_EQ(a.vspeed, 0);
    ASSERT_EQ(b.x, 200);
    ASSERT_EQ(b.hspeed, 0);
    // The motion changes only at an edge, and each new leg is faster than the one before.
    const bool beyond_a = ax < 0 || ax > 640, beyond_b = by < 0 || by > 360;
    if (a.hspeed != leg_a) {
      ASSERT_TRUE(beyond_a) << n;
      if ((a.hspeed > 0) != (leg_a > 0)) {
        EXPECT_GT(std::abs(a.hspeed), std::abs(leg_a));
        ++turns_a;
      }
      leg_a = a.hspeed;
    }
    if (b.vspeed != leg_b) {
      ASSERT_TRUE(beyond_b) << n;
      if ((b.vspeed > 0) != (leg_b > 0)) {
        EXPECT_GT(std::abs(b.vspeed), std::abs(leg_b));
        ++turns_b;
      }
      leg_b = b.vspeed;
    }
  }
  // From 4 (or 3) to about 20.7 (or 19.7) pixels a step in 3000 steps: dozens of legs.
  EXPECT_GT(turns_a, 40);
  EXPECT_GT(turns_b, 60);
}

TEST(Lines, FasterThanTheRoomTheyStillTurnOnlyBeyondAnEdge) {
  // After about 114,000 steps the speed exceeds the room's width. There is no cap and no special
  // case: a leg now crosses the whole room in one step, so the line is beyond an edge in every
  // other step and turns in each of those.
  Harness h = lines_only({{obj_lines, 300, 100}});
  h.frames(120000);
  const engine::Instance& l = h.one(obj_lines);
  EXPECT_GT(line_vars(l).theamt, 640);
  int turns = 0;
  for (int n = 0; n < 1000; ++n) {
    const float before = l.x, leg = l.hspeed;
    h.frame();
    const float speed = static_cast<float>(line_vars(l).theamt);
    if (before < 0) {
      ASSERT_EQ(l.hspeed, speed);
    } else if (before > 640) {
      ASSERT_EQ(l.hspeed, -speed);
    } else {
      ASSERT_EQ(l.hspeed, leg);
    }
    turns += (l.hspeed > 0) != (leg > 0) ? 1 : 0;
    ASSERT_LE(std::abs(l.x - 320), 320 + speed);  // never wrapped or thrown away
  }
  EXPECT_GE(turns, 499);
}

}  // namespace
