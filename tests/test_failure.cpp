// A touch of a line outside focus: the failure sound, the one-second freeze, the restart in the
// alarm phase of the next frame, and the immunity that focus gives in exactly its own steps.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game_rooms.hpp"
#include "sim/harness.hpp"

namespace {

using namespace content;
using namespace game_rooms;
using sim::Harness;
namespace vk = engine::vk;

int fail_sounds(const Harness& h) {
  int n = 0;
  for (const std::string& s : h.last_sounds())
    n += s == "snd_fail" ? 1 : 0;
  return n;
}

// What a frame left behind when it ended, before its room change was carried out.
struct FrameEnd {
  double time = -1;
  float player_x = 0, player_y = 0, line_x = 0;
  engine::Change change = engine::Change::none;
};

TEST(Failure, ATouchFreezesOneSecondThenTheAlarmPhaseRestartsTheRun) {
  // The line comes in from the right at 4 pixels a step and reaches the player's box in step 8.
  Harness h(open_room(320, 180, {{obj_lines, 360, 180}}));
  h.engine().globals().stam = 0.5;  // to see the new run fill it again
  std::optional<FrameEnd> end;
  on_frame_end(h, [&end](const engine::Engine& e) {
    FrameEnd f;
    for (const engine::Instance* i : e.live_instances()) {
      if (i->object == obj_control)
        f.time = i->vars<run::ControlVars>().time;
      if (i->object == obj_player)
        f.player_x = i->x, f.player_y = i->y;
      if (i->object == obj_lines)
        f.line_x = i->x;
    }
    f.change = e.change();
    end = f;
  });

  h.frames(7);
  EXPECT_EQ(fail_sounds(h), 0);
  h.frame();
  ASSERT_EQ(h.last_sounds(), std::vector<std::string>{"snd_fail"});
  EXPECT_EQ(h.one(obj_player).alarm(0), 1);
  EXPECT_EQ(h.engine().speed(), 1.5);
  EXPECT_EQ(end->change, engine::Change::none);  // frame 8 ran to its end, drawing included
  const FrameEnd touched = *end;

  // Frame 9 comes one second later (pacing by the whole part of 1.5) and ends in its alarm
  // phase: no step moves the player although D is held, no motion moves the line, and the line
  // still overlapping starts no second failure.
  const std::int64_t t8 = h.clock().now_ns();
  h.down('D');
  h.frame();
  EXPECT_EQ(h.clock().now_ns() - t8, 1'000'000'000);
  EXPECT_EQ(end->change, engine::Change::restart);
  EXPECT_EQ(end->time, touched.time);
  EXPECT_EQ(end->player_x, touched.player_x);
  EXPECT_EQ(end->line_x, touched.line_x);
  EXPECT_EQ(h.last_sounds(), std::vector<std::string>{});
  h.up('D');

  // The new run: the room's placed values and the controller's start.
  EXPECT_EQ(h.stam(), 1);
  EXPECT_EQ(time_of(h), 0);
  EXPECT_EQ(h.engine().speed(), 60);
  EXPECT_EQ(h.one(obj_player).x, 320);
  EXPECT_EQ(h.one(obj_player).alarm(0), -1);
  EXPECT_EQ(player_vars(h).scale, 1);
  EXPECT_EQ(h.one(obj_lines).x, 360);
  EXPECT_EQ(h.one(obj_lines).hspeed, -4);
  EXPECT_EQ(line_vars(h.one(obj_lines)).theamt, 4);

  const std::int64_t t9 = h.clock().now_ns();
  h.frame();
  EXPECT_EQ(h.last_sounds(), std::vector<std::string>{});  // the music plays on, once
  EXPECT_EQ(time_of(h), 0.0166666666666667);
  EXPECT_GE(h.clock().now_ns() - t9, 16'666'666);  // 60 frames a second again
  EXPECT_LE(h.clock().now_ns() - t9, 16'666'667);
  // And the same line ends the new run in its eighth step, like the first.
  h.frames(6);
  EXPECT_EQ(fail_sounds(h), 0);
  h.frame();
  EXPECT_EQ(fail_sounds(h), 1);
}

TEST(Failure, EveryTouchingLineStartsItsOwnFailureSound) {
  struct Case {
    const char* what;
    std::vector<engine::PlacedInstance> lines;
  };
  // All of them overlap the player's box (313..326 by 173..186) after the first motion.
  const engine::PlacedInstance across{obj_lines, 326, 180}, down{obj_lines1, 320, 186},
      across2{obj_lines, 318, 176};
  const Case cases[] = {
      {"one line", {across}},
      {"one of each kind", {across, down}},
      {"two of one kind", {across, across2}},
      {"three", {across, down, across2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(open_room(320, 180, c.lines));
    h.frame();
    EXPECT_EQ(h.last_sounds().front(), "snd_music");
    EXPECT_EQ(fail_sounds(h), static_cast<int>(c.lines.size()));
    EXPECT_EQ(h.one(obj_player).alarm(0), 1);  // the same as after one touch
    EXPECT_EQ(h.engine().speed(), 1.5);
    h.frame();
    EXPECT_EQ(h.last_change(), engine::Change::restart);
    EXPECT_EQ(fail_sounds(h), 0);
  }
}

// The frame in which a line held still on the player fails the run, or 0 if none does within
// `limit` frames; Space is held in the frames for which `space` says so.
template <class SpaceHeld>
int failing_frame(Harness& h, SpaceHeld space, int limit) {
  for (int n = 1; n <= limit; ++n) {
    if (space(n))
      h.down(vk::space);
    else
      h.up(vk::space);
    h.frame();
    if (fail_sounds(h) > 0) {
      EXPECT_EQ(player_vars(h).spee, 3);
      return n;
    }
  }
  return 0;
}

TEST(Failure, FocusGuardsExactlyTheStepsInWhichItIsOn) {
  struct Case {
    const char* what;
    double stam;
    int release;  // first frame without Space (0: held throughout)
    int fails;
  };
  const Case cases[] = {
      {"stamina runs out: 180 steps of focus, then the first normal step", 1, 0, 181},
      {"one pickup's worth from empty", kPickup, 0, 13},
      {"stamina at the tolerance gives no focus at all", 1e-10, 0, 1},
      {"Space released for one step", 1, 51, 51},
      {"Space let go in the first step", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(open_room(320, 180, {{obj_lines, 320, 180}}));
    h.mut(obj_lines).hspeed = 0;  // held still on the player
    h.engine().globals().stam = c.stam;
    const int release = c.release;
    const int frame = failing_frame(
        h, [release](int n) { return release == 0 || n < release || n > release; }, 300);
    EXPECT_EQ(frame, c.fails);
  }
}

TEST(Failure, AFigureStillShrunkAfterFocusIsTestedAtItsSmallerBox) {
  // The line's box starts at x = 326, the last column of the full-size player's box. Focus
  // shrinks the figure clear of it; after Space is let go the figure grows back a fifth of the
  // way a step and touches the line only when its rounded right edge reaches 326 again.
  Harness h(open_room(320, 180, {{obj_lines, 328, 180}}));
  h.mut(obj_lines).hspeed = 0;
  engine::Box player{}, line{};
  ASSERT_TRUE(h.engine().bounding_box(h.one(obj_player), player));
  ASSERT_TRUE(h.engine().bounding_box(h.one(obj_lines), line));
  EXPECT_EQ(player.right, 326);
  EXPECT_EQ(line.left, 326);  // full size, the two touch

  const int fails = failing_frame(
      h, [](int n) { return n <= 60; }, 120);
  EXPECT_EQ(fails, 65);  // the fifth step after the release, at scale 0.91808
  EXPECT_LT(h.one(obj_player).image_xscale, 0.92f);
  ASSERT_TRUE(h.engine().bounding_box(h.one(obj_player), player));
  EXPECT_EQ(player.right, 326);
}

TEST(Failure, ARunStartingOnALineFailsInItsFirstStepUnlessSpaceIsHeldAcrossTheRestart) {
  Harness h(open_room(320, 180, {{obj_lines, 326, 180}}));
  h.frame();
  EXPECT_EQ(fail_sounds(h), 1);  // the Create values give spee 3 and the first step keeps it
  h.frame();
  EXPECT_EQ(h.last_change(), engine::Change::restart);
  h.frame();
  EXPECT_EQ(fail_sounds(h), 1);  // the new run fails in its first step too
  h.down(vk::space);             // held from the freeze into the new run
  h.frame();
  EXPECT_EQ(h.last_change(), engine::Change::restart);
  h.frame();
  EXPECT_EQ(fail_sounds(h), 0);
  EXPECT_EQ(player_vars(h).spee, 2);
}

}  // namespace
