// obj_player: focus and its stamina, movement and its priorities, confinement to the room, and the
// eased scale and tint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_rooms.hpp"
#include "sim/harness.hpp"

namespace {

using namespace content;
using namespace game_rooms;
using sim::Harness;
namespace vk = engine::vk;

// Focus needs Space and stamina above 1e-10. The drain is about 1/180 per step, so a full bar
// gives 180 steps and a pickup of 0.0667 gives 12. Repeated subtraction leaves a tiny rest such as
// 2.3e-15, which without the tolerance would buy one more step.
TEST(PlayerFocus, LastsWhileStaminaExceedsTheToleranceAndLeavesItsResidue) {
  struct Case {
    const char* what;
    double stam;
    int focus_steps;
    double residue;  // stam after the last focus step, left alone from then on
  };
  // The row at 2e-10 shows that a step is not shortened when little is left: the whole drain is
  // taken and stamina ends below zero. The row at exactly 1e-10 shows that the comparison is
  // strict.
  const Case cases[] = {
      {"full bar", 1, 180, 2.3245294578089215e-15},
      {"one pickup over full", 1 + kPickup, 192, 2.546574062733953e-15},
      {"one pickup from empty", 0 + kPickup, 12, -4.85722573273506e-17},
      {"just above the tolerance", 2e-10, 1, 2e-10 - kDrain},
      {"at the tolerance", 1e-10, 0, 1e-10},
      {"empty", 0, 0, 0},
      {"below empty", -0.003, 0, -0.003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(open_room());
    h.engine().globals().stam = c.stam;
    h.down(vk::space);
    int steps = 0;
    double last = c.stam;
    // The bound of 400 only stops a focus that would not end. The loop leaves before counting the
    // first normal step, so steps holds focus steps alone.
    for (; steps < 400; ++steps) {
      h.frame();
      if (player_vars(h).spee != 2)
        break;
      EXPECT_EQ(h.stam(), last - kDrain) << "one drain per focus step";
      EXPECT_EQ(player_vars(h).sca, 0.75);
      EXPECT_EQ(player_vars(h).thecol, 8421504);
      last = h.stam();
    }
    EXPECT_EQ(steps, c.focus_steps);
    EXPECT_EQ(h.stam(), c.residue);
    // Space still held: every further step is a normal one and drains nothing.
    for (int i = 0; i < 5; ++i) {
      // The checks come before the frame, so the first round looks at the normal step that ended
      // the loop above.
      EXPECT_EQ(player_vars(h).spee, 3);
      EXPECT_EQ(player_vars(h).sca, 1);
      EXPECT_EQ(player_vars(h).thecol, 0);
      EXPECT_EQ(h.stam(), c.residue);
      h.frame();
    }
  }
}

TEST(PlayerFocus, ReleasingSpaceForOneStepIsOneNormalStep) {
  Harness h(open_room());
  h.down(vk::space);
  h.frames(10);
  const double stam = h.stam();
  const double scale = player_vars(h).scale;
  const int tint = h.one(obj_player).rest().image_blend & 0xFF;
  h.up(vk::space);
  h.frame();
  EXPECT_EQ(player_vars(h).spee, 3);
  EXPECT_EQ(h.stam(), stam);
  EXPECT_GT(player_vars(h).scale, scale);                        // eased back toward 1
  EXPECT_LT(h.one(obj_player).rest().image_blend & 0xFF, tint);  // and toward black
  h.down(vk::space);
  h.frame();
  EXPECT_EQ(player_vars(h).spee, 2);
  EXPECT_EQ(h.stam(), stam - kDrain);
}

TEST(PlayerEasing, ScaleAndTintFollowTheirSequencesThroughFocusAndBack) {
  Harness h(open_room());
  const engine::Instance& p = h.one(obj_player);
  // The Create values: full size, black, and no step has eased anything yet.
  EXPECT_EQ(player_vars(h).spee, 3);
  EXPECT_EQ(player_vars(h).scale, 1);
  EXPECT_EQ(player_vars(h).sca, 1);
  EXPECT_EQ(player_vars(h).thecol, 0);
  EXPECT_EQ(p.rest().image_blend, 0);
  EXPECT_EQ(p.image_xscale, 1.0f);

  // Each channel, step by step (index 0 is the Create value).
  const std::vector<int> tint_in = {0,   13,  24,  34,  43,  52,  60,  67,  73,  78,  83,
                                    88,  92,  96,  99,  102, 105, 107, 109, 111, 113, 114,
                                    115, 116, 117, 118, 119, 120, 121, 122, 123, 124};
  const std::vector<int> tint_out = {124, 112, 101, 91, 82, 74, 67, 60, 54, 49, 44,
                                     40,  36,  32,  29, 26, 23, 21, 19, 17, 15, 14,
                                     13,  12,  11,  10, 9,  8,  7,  6,  5,  4};
  const std::vector<double> scale_in = {0.95, 0.9099999999999999, 0.8779999999999999,
                                        0.8523999999999999, 0.83192};

  auto grey = [](int c) { return c | (c << 8) | (c << 16); };
  h.down(vk::space);
  double power = 1;  // 0.8 to the number of focus steps
  for (int n = 1; n <= 40; ++n) {
    h.frame();
    SCOPED_TRACE("focus step " + std::to_string(n));
    const double scale = player_vars(h).scale;
    power *= 0.8;
    if (n <= 5) {
      EXPECT_EQ(scale, scale_in[static_cast<std::size_t>(n - 1)]);
    }
    EXPECT_NEAR(scale, 0.75 + 0.25 * power, 1e-15);
    EXPECT_EQ(p.image_xscale, static_cast<float>(scale));
    EXPECT_EQ(p.image_yscale, static_cast<float>(scale));
    const int expected = tint_in[std::min<std::size_t>(static_cast<std::size_t>(n), 31)];
    EXPECT_EQ(p.rest().image_blend, grey(expected));  // all three channels equal
  }
  EXPECT_EQ(p.rest().image_blend, grey(124));  // never the target's 128

  h.up(vk::space);
  double previous = player_vars(h).scale;
  for (int n = 1; n <= 40; ++n) {
    h.frame();
    SCOPED_TRACE("normal step " + std::to_string(n));
    const double scale = player_vars(h).scale;
    EXPECT_GT(scale, previous);
    EXPECT_LT(scale, 1);
    EXPECT_EQ(p.image_xscale, static_cast<float>(scale));
    previous = scale;
    const int expected = tint_out[std::min<std::size_t>(static_cast<std::size_t>(n), 31)];
    EXPECT_EQ(p.rest().image_blend, grey(expected));
  }
  EXPECT_EQ(p.rest().image_blend, grey(4));  // never black again in this run
}

TEST(PlayerEasing, MergeColorMixesEachChannelInSinglePrecisionTiesToEven) {
  struct Case {
    int a, b;
    double t;
    int mixed;
  };
  const Case cases[] = {
      {153, 128, 0.1, 150},  // 150.5 in single precision (150.50000000000003 in double)
      {173, 128, 0.1, 168},  {0, 5, 0.5, 2},  // ties go to the even neighbour
      {0, 3, 0.5, 2},        {255, 0, 0.3, 178}, {0, 128, 0.1, 13},
      {124, 128, 0.1, 124},  // the focus tint's resting point: 124.4 stays 124
      {4, 0, 0.1, 4},        // and the normal one's: 3.6 rounds back up to 4
      {0, 255, 1, 255},      {77, 200, 0, 77},   {0, 255, 1.5, 255},
      {255, 0, 1.5, 0},       // -127.5, and 382.5 before it: held to a byte
      {0, 255, -0.001, 0},    // -0.255, which rounds to -0
      {255, 0, -0.002, 255},  // 255.51
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b));
    // The same mix on each channel alone, and on all three at once.
    for (int shift : {0, 8, 16}) {
      EXPECT_EQ(engine::merge_color(c.a << shift, c.b << shift, c.t), c.mixed << shift);
    }
    const engine::Colour a = engine::make_colour(c.a, 255 - c.a, c.a);
    const engine::Colour b = engine::make_colour(c.b, 255 - c.b, c.b);
    const engine::Colour m = engine::merge_color(a, b, c.t);
    EXPECT_EQ(engine::colour_red(m), c.mixed);
    EXPECT_EQ(engine::colour_blue(m), c.mixed);
    EXPECT_EQ(engine::colour_green(m),
              engine::colour_red(engine::merge_color(255 - c.a, 255 - c.b, c.t)));
  }
}

TEST(PlayerEasing, MergeColorKeepsNoOtherValuesMergeWhenOneValueDiffers) {
  // Each differs from the one before in one value only (the first colour, the second, the amount,
  // its sign), and each comes twice in a row, as a resting tint does.
  struct Case {
    engine::Colour a, b;
    double t;
  };
  const Case cases[] = {
      {0x808080, 0x000000, 0.1}, {0x808080, 0x000000, 0.1},  {0x7F8080, 0x000000, 0.1},
      {0x7F8080, 0x000004, 0.1}, {0x7F8080, 0x000004, 0.5},  {0x7F8080, 0x000004, 0.5},
      {0x000000, 0xFFFFFF, 0.0}, {0x000000, 0xFFFFFF, -0.0}, {0x000000, 0xFFFFFF, 1.0},
      {0x000000, 0x000000, 0.0}, {0x010203, 0x010203, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b) + " by " + std::to_string(c.t));
    EXPECT_EQ(engine::merge_color(c.a, c.b, c.t), engine::merge_color_now(c.a, c.b, c.t));
  }
}

TEST(PlayerMovement, UpBeatsDownLeftBeatsRightAcrossLettersAndArrows) {
  struct Case {
    std::vector<int> keys;
    float dx, dy;
  };
  const int W = 'W', A = 'A', S = 'S', D = 'D';
  // Opposite keys do not cancel out: Up and Left win, so all four letters together give up and
  // left. In the focus rows the speed is already 2 in the first frame, so it is chosen before the
  // move.
  const Case cases[] = {
      {{}, 0, 0},
      {{W}, 0, -3},
      {{vk::up}, 0, -3},
      {{S}, 0, 3},
      {{vk::down}, 0, 3},
      {{A}, -3, 0},
      {{vk::left}, -3, 0},
      {{D}, 3, 0},
      {{vk::right}, 3, 0},
      {{W, S}, 0, -3},
      {{vk::up, vk::down}, 0, -3},
      {{W, vk::down}, 0, -3},
      {{vk::up, S}, 0, -3},
      {{A, D}, -3, 0},
      {{vk::left, vk::right}, -3, 0},
      {{A, vk::right}, -3, 0},
      {{vk::left, D}, -3, 0},
      {{vk::up, vk::right}, 3, -3},  // diagonals: the full speed on each axis
      {{W, D}, 3, -3},
      {{S, A}, -3, 3},
      {{vk::down, vk::right}, 3, 3},
      {{W, A, S, D}, -3, -3},
      {{vk::space, W, D}, 2, -2},  // focus speed
      {{vk::space, vk::down, vk::left}, -2, 2},
  };
  for (const Case& c : cases) {
    std::string name;
    for (int k : c.keys)
      name += std::to_string(k) + " ";
    SCOPED_TRACE("keys " + name);
    // A new room per row, with the player far enough from the edges that the clamp cannot affect
    // the result.
    Harness h(open_room(320, 200));
    for (int k : c.keys)
      h.down(k);
    h.frame();
    EXPECT_EQ(h.one(obj_player).x, 320 + c.dx);
    EXPECT_EQ(h.one(obj_player).y, 200 + c.dy);
  }
}

TEST(PlayerMovement, TheOriginStaysInsideTheRoomEdgesIncluded) {
  struct Case {
    float x0, y0;
    std::vector<int> keys;
    float x1, y1;
  };
  // The move comes first and the clamp after it: from 1, a step of 3 to the left gives -2, which
  // becomes 0. At focus speed 1 - 2 = -1 ends at 0 too.
  const Case cases[] = {
      {1, 200, {vk::left}, 0, 200},  // not -2
      {2, 200, {'A'}, 0, 200},
      {3, 200, {vk::left}, 0, 200},
      {639, 200, {vk::right}, 640, 200},  // room_width itself is allowed
      {640, 200, {'D'}, 640, 200},
      {640, 200, {}, 640, 200},
      {320, 1, {vk::up}, 320, 0},
      {320, 359, {vk::down}, 320, 360},
      {320, 360, {'S'}, 320, 360},
      {0, 0, {'W', 'A'}, 0, 0},
      {640, 360, {'S', 'D'}, 640, 360},
      {1, 1, {vk::space, 'W', 'A'}, 0, 0},
      {-5, 400, {}, 0, 360},  // clamped every step, moving or not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.x0) + "," + std::to_string(c.y0));
    Harness h(open_room(320, 200));
    // Placed directly rather than through the room, which also allows a start outside it, as in
    // the last row.
    h.mut(obj_player).x = c.x0;
    h.mut(obj_player).y = c.y0;
    for (int k : c.keys)
      h.down(k);
    h.frame();
    EXPECT_EQ(h.one(obj_player).x, c.x1);
    EXPECT_EQ(h.one(obj_player).y, c.y1);
  }
}

}  // namespace
