// The soak run: a million headless frames of random keys, with the game's invariants checked at
// the end of every frame. DRIFTMARK_SOAK_FRAMES sets another length.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "game/objects.hpp"
#include "platform/headless/headless.hpp"
#include "record/input_script.hpp"
#include "run/control.hpp"
#include "sim/harness.hpp"
#include "sim/random_keys.hpp"

namespace {

using sim::Harness;

std::uint64_t soak_frames() {
  if (const char* env = std::getenv("DRIFTMARK_SOAK_FRAMES")) {
    const std::uint64_t n = std::strtoull(env, nullptr, 10);
    if (n > 0)
      return n;
  }
  return 1'000'000;
}

// Checks the game at the end of every frame (after drawing, or after the phase that asked for a
// room change, before the change is carried out) and notes the first broken invariant.
class Invariants {
 public:
  explicit Invariants(const engine::Room& room) : width_(room.width), height_(room.height) {}

  void at_frame_end(const engine::Engine& e) {
    std::ostringstream why;
    int controllers = 0, players = 0, pickups = 0;
    const engine::Instance* control = nullptr;
    for (const engine::Instance* i : e.live_instances()) {
      switch (i->object) {
        case content::obj_control:
          ++controllers;
          control = i;
          break;
        case content::obj_player:
          ++players;
          if (!(i->x >= 0 && i->x <= width_ && i->y >= 0 && i->y <= height_))
            why << "the player is outside the room at (" << i->x << ", " << i->y << "); ";
          break;
        case content::obj_extra:
          ++pickups;
          break;
        default:
          break;
      }
    }
    if (controllers != 1)
      why << controllers << " controllers; ";
    if (players != 1)
      why << players << " players; ";
    if (pickups > 1)
      why << pickups << " pickups; ";

    // A restart, asked for by R or by the failure's alarm, stops its frame before the Step
    // phase: the timer stands still in that frame, and the next room's starts from 0.
    const bool restart = e.change() == engine::Change::restart;
    if (!restart)
      time_sum_ += 0.0166666666666667;
    if (control != nullptr) {
      const double time = sim::vars_of<run::ControlVars>(*control).time;
      if (time != time_sum_)
        why << "time " << time << " after " << time_sum_ << " worth of frames; ";
    }

    // Speed 1.5 belongs to the frame of a touch, and lasts into the next, which restarts.
    bool touched = false;
    for (int sound : e.sounds_started())
      touched = touched || e.data().sounds[static_cast<std::size_t>(sound)].name == "snd_fail";
    if (touched) {
      ++failures;
      if (e.speed() != 1.5)
        why << "speed " << e.speed() << " in the frame of a touch; ";
    } else if (last_touched_) {
      if (!restart || e.speed() != 1.5)
        why << "the frame after a touch did not restart at speed 1.5; ";
    } else if (e.speed() != 60) {
      why << "speed " << e.speed() << "; ";
    }

    const double stam = e.globals().stam;
    if (!std::isfinite(stam))
      why << "stam is " << stam << "; ";
    if (!restart && stam > last_stam_)
      ++pickups_collected;

    if (first_fault.empty() && !why.str().empty())
      first_fault = "frame " + std::to_string(e.frame()) + ": " + why.str();
    last_touched_ = touched;
    if (restart) {
      ++restarts;
      time_sum_ = 0;
      last_stam_ = 1;  // the controller's Create fills the bar
    } else {
      last_stam_ = stam;
    }
  }

  std::string first_fault;
  std::uint64_t failures = 0, restarts = 0, pickups_collected = 0;

 private:
  double width_, height_;
  double time_sum_ = 0;  // the controller's additions since the room started
  double last_stam_ = 1;
  bool last_touched_ = false;
};

TEST(Soak, AMillionRandomFramesKeepTheInvariants) {
  const std::uint64_t frames = soak_frames();
  Harness h(20240601);
  sim::RandomKeys player(77);
  Invariants check(h.engine().room());
  auto harness_hook = h.engine().on_frame_end;
  h.engine().on_frame_end = [&](const engine::Engine& e) {
    harness_hook(e);
    check.at_frame_end(e);
  };

  for (std::uint64_t f = 1; f <= frames; ++f) {
    player.before_frame(h.engine().keyboard());
    ASSERT_TRUE(h.frame()) << "the game ended in frame " << f;
    ASSERT_EQ(check.first_fault, "");
  }

  // The keys took the game down every road: failed runs, restarts and collected pickups.
  std::printf("%llu frames: %llu failed runs, %llu restarts, %llu pickups collected\n",
              static_cast<unsigned long long>(frames),
              static_cast<unsigned long long>(check.failures),
              static_cast<unsigned long long>(check.restarts),
              static_cast<unsigned long long>(check.pickups_collected));
  if (frames >= 100'000) {
    EXPECT_GT(check.failures, 10u);
    EXPECT_GT(check.pickups_collected, 10u);
    EXPECT_GT(check.restarts, check.failures);  // R restarts too
  }
}

// Music without samples never plays, so the controller starts it again at every room start; with
// R in every frame, that is a start a frame. The sound model must keep nothing of them, and must
// still forget ended one-shots.
TEST(Soak, SilentMusicRestartedEveryFrameLeavesTheSoundModelEmpty) {
  namespace headless = platform::headless;
  engine::GameData data = sim::shipped_data();
  data.sounds[0].length_ns = 0;
  headless::Clock clock;
  app::ScriptInput input;
  headless::Audio audio(clock, data.sounds);
  headless::Window window;
  headless::NullRenderer renderer;
  engine::Engine game(data, game::object_table(), {clock, input, audio, window, renderer},
                      {true, 5});
  game.start();
  for (int f = 0; f < 20'000; ++f) {
    game.keyboard().key_down('R');
    game.keyboard().key_up('R');
    ASSERT_TRUE(game.run_frame());
  }
  EXPECT_EQ(audio.playbacks(), 0u);
  EXPECT_FALSE(audio.is_playing(0));

  // A one-shot with samples plays for its length and is forgotten at the next start after it.
  audio.play(1, 20, false);
  EXPECT_TRUE(audio.is_playing(1));
  clock.sleep_until(clock.now_ns() + data.sounds[1].length_ns);
  EXPECT_FALSE(audio.is_playing(1));
  audio.play(1, 20, false);
  EXPECT_EQ(audio.playbacks(), 1u);
}

}  // namespace
