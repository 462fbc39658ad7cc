// The engine's rules, shown with small objects of the test's own: the order of phases and
// dispatch, instances born or destroyed mid-frame, alarms, room changes, collisions and motion.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/api.hpp"
#include "engine/instance_store.hpp"
#include "sim/harness.hpp"

namespace {

using engine::Ctx;
using engine::Instance;
using sim::Harness;

std::vector<std::string> g_log;

std::string who(Ctx& g) {
  return std::to_string(g.self().object) + ":" + std::to_string(g.self().rest().id);
}

// Objects 0 and 1 log every event; object 2 has no events at all.
struct Behaviour {
  static void create(Ctx& g) { g_log.push_back("create " + who(g)); }
  static void step(Ctx& g) { g_log.push_back("step " + who(g)); }
  static void alarm0(Ctx& g) { g_log.push_back("alarm0 " + who(g)); }
  static void key_a(Ctx& g) { g_log.push_back("key A " + who(g)); }
  static void key_b(Ctx& g) { g_log.push_back("key B " + who(g)); }
  static void collide(Ctx& g) {
    g_log.push_back("collide " + who(g) + " with " + std::to_string(g.other().rest().id));
  }
  static void draw(Ctx& g) { g_log.push_back("draw " + who(g)); }
};

engine::GameData fixture_data(std::vector<engine::PlacedInstance> placed) {
  engine::GameData data;
  engine::Sprite dot;
  dot.name = "spr_dot";
  dot.image = {1, 1, {255, 255, 255, 255}};
  dot.mask = {0, 0, 0, 0};
  data.sprites.push_back(dot);
  engine::Sprite block = dot;
  block.name = "spr_block";
  block.image = {4, 4, std::vector<std::uint8_t>(64, 255)};
  block.xorigin = block.yorigin = 2;
  block.mask = {0, 0, 3, 3};
  data.sprites.push_back(block);
  data.objects = {{"obj_a", 0, true}, {"obj_b", 0, true}, {"obj_plain", -1, true}};
  engine::Sound beep;
  beep.name = "snd_beep";
  beep.length_ns = 500'000'000;
  data.sounds.push_back(beep);
  data.rooms.push_back(sim::bare_room(100, 100, std::move(placed)));
  return data;
}

engine::ObjectTable fixture_table() {
  engine::ObjectTable t(3);
  t[0].name = "obj_a";
  t[1].name = "obj_b";
  t[2].name = "obj_plain";
  for (int i = 0; i < 2; ++i) {
    t[static_cast<std::size_t>(i)].create = Behaviour::create;
    t[static_cast<std::size_t>(i)].step = Behaviour::step;
    t[static_cast<std::size_t>(i)].alarm[0] = Behaviour::alarm0;
    t[static_cast<std::size_t>(i)].key_press = {{'B', Behaviour::key_b}, {'A', Behaviour::key_a}};
  }
  return t;
}

class EngineRules : public testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  std::vector<std::string> frame_log(Harness& h) {
    g_log.clear();
    h.frame();
    return g_log;
  }
};

TEST_F(EngineRules, ObjectsAreServedByIndexThenInstancesByCreation) {
  // Placed: b, a, b, a. Ids are given in creation order from 100000.
  engine::ObjectTable table = fixture_table();
  Harness h(fixture_data({{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}}), table);
  EXPECT_EQ(g_log, (std::vector<std::string>{"create 1:100000", "create 0:100001",
                                             "create 1:100002", "create 0:100003"}));
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"step 0:100001", "step 0:100003",
                                                    "step 1:100000", "step 1:100002"}));
}

TEST_F(EngineRules, KeyPressEventsRunByKeyCodeThenObjectAndOncePerPress) {
  Harness h(fixture_data({{1, 0, 0}, {0, 0, 0}}), fixture_table());
  h.down('B');
  h.tap('A');
  auto log = frame_log(h);
  log.resize(4);
  EXPECT_EQ(log, (std::vector<std::string>{"key A 0:100001", "key A 1:100000", "key B 0:100001",
                                           "key B 1:100000"}));
  // B is still held: no second press.
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"step 0:100001", "step 1:100000"}));
}

// Key Press events are served from code 8 up: below it are the mouse buttons' codes, which a
// press of the keyboard never stands for, so an event bound there never runs.
TEST_F(EngineRules, KeyPressEventsStartAtCodeEight) {
  engine::ObjectTable t = fixture_table();
  t[0].key_press = {{7, Behaviour::key_a}, {8, Behaviour::key_b}};
  t[1].key_press = {};
  Harness h(fixture_data({{0, 0, 0}}), t);
  h.tap(7);
  h.tap(8);
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"key B 0:100000", "step 0:100000"}));
}

TEST_F(EngineRules, AlarmsCountDownOnlyForObjectsWithTheEvent) {
  Harness h(fixture_data({{0, 0, 0}, {0, 0, 0}, {2, 0, 0}}), fixture_table());
  auto insts = h.of(0);
  const_cast<Instance*>(insts[0])->set_alarm(0, 1);  // runs in the next frame
  const_cast<Instance*>(insts[1])->set_alarm(0, 0);  // never runs
  h.mut(2).set_alarm(0, 3);                          // no Alarm event: never counts
  const auto log = frame_log(h);
  EXPECT_EQ(log.front(), "alarm0 0:100000");
  EXPECT_EQ(std::count(log.begin(), log.end(), "alarm0 0:100001"), 0);
  h.frames(3);
  EXPECT_EQ(h.one(2).alarm(0), 3);
  EXPECT_EQ(insts[0]->alarm(0), -1);  // spent
  EXPECT_EQ(insts[1]->alarm(0), -1);
}

// Alarm 0 of object 0 sets its own alarm 3, which counts down and runs in the same phase, as the
// later alarms are served after alarm 0; alarm 5 of object 1 counts down beside them.
struct Chain {
  static void alarm0(Ctx& g) {
    g_log.push_back("alarm0 " + who(g));
    g.self().set_alarm(3, 1);
  }
  static void alarm3(Ctx& g) { g_log.push_back("alarm3 " + who(g)); }
  static void alarm5(Ctx& g) { g_log.push_back("alarm5 " + who(g)); }
};

TEST_F(EngineRules, AnAlarmSetByAnEarlierAlarmInTheSamePhaseCountsDownInThatPhase) {
  engine::ObjectTable t = fixture_table();
  t[0].alarm[0] = Chain::alarm0;
  t[0].alarm[3] = Chain::alarm3;
  t[1].alarm[5] = Chain::alarm5;
  Harness h(fixture_data({{0, 0, 0}, {1, 0, 0}}), t);
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"step 0:100000", "step 1:100001"}));
  h.mut(0).set_alarm(0, 2);
  h.mut(1).set_alarm(5, 3);
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"step 0:100000", "step 1:100001"}));
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"alarm0 0:100000", "alarm3 0:100000",
                                                    "step 0:100000", "step 1:100001"}));
  EXPECT_EQ(h.one(0).alarm(3), 0);  // ran; spent in the next frame
  EXPECT_EQ(h.one(1).alarm(5), 1);
  EXPECT_EQ(frame_log(h),
            (std::vector<std::string>{"alarm5 1:100001", "step 0:100000", "step 1:100001"}));
}

TEST_F(EngineRules, AlarmWritesRoundTiesToEven) {
  Harness h(fixture_data({{2, 0, 0}}), fixture_table());
  Instance& i = h.mut(2);
  EXPECT_EQ(i.alarm(0), -1);  // none written yet
  const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2},  {2.5, 2},
                                          {1.4, 1}, {-0.5, 0}, {1e12, 2147483647}};
  for (auto [written, stored] : cases) {
    i.set_alarm(0, written);
    EXPECT_EQ(i.alarm(0), stored) << written;
  }
}

// Object 0 creates an object 1 in its Step; object 1 destroys itself in its Step.
struct Spawner {
  static void step(Ctx& g) {
    g_log.push_back("spawn step");
    if (g.instance_number(1) < 1)
      g.instance_create_depth(0, 0, 0, 1);
    g_log.push_back("count " + std::to_string(static_cast<int>(g.instance_number(1))));
  }
  static void child_step(Ctx& g) {
    g_log.push_back("child step");
    g.instance_destroy();
    g_log.push_back("count after destroy " +
                    std::to_string(static_cast<int>(g.instance_number(1))));
  }
  static void child_create(Ctx&) { g_log.push_back("child create"); }
};

TEST_F(EngineRules, AnInstanceBornInAPhaseSitsThatPhaseOutAndADestroyedOneIsGoneAtOnce) {
  engine::ObjectTable t = fixture_table();
  t[0] = {};
  t[0].name = "obj_a";
  t[0].step = Spawner::step;
  t[1] = {};
  t[1].name = "obj_b";
  t[1].create = Spawner::child_create;
  t[1].step = Spawner::child_step;
  Harness h(fixture_data({{0, 0, 0}}), t);
  // Created and counted during the call; its own Step waits for the next frame.
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"spawn step", "child create", "count 1"}));
  EXPECT_EQ(h.count(1), 1);
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"spawn step", "count 1", "child step",
                                                    "count after destroy 0"}));
  EXPECT_EQ(h.count(1), 0);
}

// Object 0 creates an object 1 at a press of A; object 1 logs its own press of A.
struct KeySpawner {
  static void key_a(Ctx& g) {
    g_log.push_back("key A " + who(g));
    g.instance_create_depth(0, 0, 0, 1);
  }
};

TEST_F(EngineRules, AnInstanceBornInTheKeyPressPhaseSitsThatPhaseOut) {
  engine::ObjectTable t = fixture_table();
  t[0].key_press = {{'A', KeySpawner::key_a}};
  t[1].key_press = {{'A', Behaviour::key_a}};
  Harness h(fixture_data({{0, 0, 0}}), t);
  h.tap('A');
  auto log = frame_log(h);
  log.resize(2);
  EXPECT_EQ(log, (std::vector<std::string>{"key A 0:100000", "create 1:100001"}));
  h.tap('A');
  log = frame_log(h);
  log.resize(3);
  EXPECT_EQ(log, (std::vector<std::string>{"key A 0:100000", "create 1:100002", "key A 1:100001"}))
      << "the one born a frame before takes its press";
}

// The end of the game and a restart asked for in one handler, in either order: the game ends.
struct EndAndRestart {
  static void end_first(Ctx& g) {
    g.game_end();
    g.room_restart();
  }
  static void restart_first(Ctx& g) {
    g.room_restart();
    g.game_end();
  }
};

TEST_F(EngineRules, ARestartAskedForWithTheEndDoesNotUndoIt) {
  for (const engine::Handler step : {EndAndRestart::end_first, EndAndRestart::restart_first}) {
    engine::ObjectTable t = fixture_table();
    t[0].step = step;
    Harness h(fixture_data({{0, 0, 0}}), t);
    EXPECT_FALSE(h.frame()) << "the game ended";
    EXPECT_EQ(h.last_change(), engine::Change::end);
  }
}

// Where each sprite is drawn, in the order drawn.
struct DrawnAt final : engine::Renderer {
  std::vector<float> xs;
  bool active() const override { return true; }
  void begin_frame(int, int, engine::Colour) override { xs.clear(); }
  void draw_sprite(const engine::Sprite&, float x, float, float, float, engine::Colour) override {
    xs.push_back(x);
  }
  void fill_rectangle(float, float, float, float, engine::Colour) override {}
  void draw_text(const engine::Font&, double, double, engine::HAlign, engine::Colour,
                 std::string_view) override {}
  void end_frame() override {}
};

TEST_F(EngineRules, InstancesAreDrawnBackToFrontByDepthThenInCreationOrder) {
  DrawnAt drawn;
  Harness::Devices devices;
  devices.renderer = &drawn;
  // Two overlapping instances, the first created at x 10, the second at x 11.
  Harness h(fixture_data({{0, 10, 10}, {1, 11, 10}}), fixture_table(), devices);
  struct Case {
    double first, second;  // depths
    std::vector<float> order;
  };
  for (const Case& c : {Case{-10, 10, {11, 10}}, Case{10, -10, {10, 11}}, Case{0, 0, {10, 11}}}) {
    h.mut(0).rest().depth = c.first;
    h.mut(1).rest().depth = c.second;
    h.frame();
    EXPECT_EQ(drawn.xs, c.order) << "depths " << c.first << " and " << c.second;
  }
}

struct Restarter {
  static void step(Ctx& g) {
    g_log.push_back("step " + who(g));
    g.room_restart();
    g_log.push_back("handler finishes");
  }
};

TEST_F(EngineRules, RoomRestartFinishesTheHandlerAndEndsTheFrameAfterThePhase) {
  engine::ObjectTable t = fixture_table();
  t[0].step = Restarter::step;
  t[1].draw = Behaviour::draw;
  Harness h(fixture_data({{0, 10, 10}, {0, 20, 20}, {1, 30, 30}}), t);
  h.mut(1).hspeed = 5;
  g_log.clear();
  h.frame();
  // The first Step asked; nothing else ran, the motion included.
  EXPECT_EQ(g_log, (std::vector<std::string>{"step 0:100000", "handler finishes", "create 0:100003",
                                             "create 0:100004", "create 1:100005"}));
  EXPECT_EQ(h.last_change(), engine::Change::restart);
  // The room was rebuilt with new ids and placed values.
  EXPECT_EQ(h.one(1).x, 30);
  EXPECT_EQ(h.one(1).hspeed, 0);
}

struct Survivor {
  static void create(Ctx& g) {
    g_log.push_back("create, stam " + std::to_string(g.global().stam));
    g_log.push_back("random " + std::to_string(g.random(1000)));
    if (!engine::is_true(g.audio_is_playing(0)))
      g.audio_play_sound(0, 1, 1);
  }
  static void key_r(Ctx& g) {
    g.global().stam += 1;
    g.room_restart();
  }
};

TEST_F(EngineRules, ARestartKeepsTheGlobalSoundsRandomSequenceAndHeldKeys) {
  engine::ObjectTable t(1);
  t[0].name = "obj_a";
  t[0].create = Survivor::create;
  t[0].key_press = {{'R', Survivor::key_r}, {'W', Behaviour::key_a}};
  engine::GameData d = fixture_data({{0, 0, 0}});
  d.objects.resize(1);
  Harness first(d, t);
  const std::string first_random = g_log.at(1);
  Harness h(d, t);
  ASSERT_EQ(g_log.at(3), first_random);  // same seed, same sequence
  h.down('W');
  h.tap('R');
  g_log.clear();
  h.frame();
  // R (82) runs before W (87) and ends the frame, so W's handler never runs.
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "create, stam 1.000000");
  EXPECT_NE(g_log[1], first_random);  // the sequence went on, it did not start over
  g_log.clear();
  h.frame();
  EXPECT_TRUE(g_log.empty());  // W held across the restart is not pressed again
  EXPECT_TRUE(h.engine().keyboard().held('W'));
  EXPECT_TRUE(h.last_sounds().empty());  // the loop went on playing: no second copy
}

TEST_F(EngineRules, ARestartBuildsTheRoomInThePreviousRoomsStorageAfresh) {
  // Two of each object, then a restart: the new instances stand where the old ones stood, each
  // one fresh (no speed, variable or alarm of the one before).
  engine::ObjectTable t = fixture_table();
  t[0].key_press = {{'R', Survivor::key_r}};
  Harness h(fixture_data({{0, 1, 2}, {1, 3, 4}, {0, 5, 6}, {1, 7, 8}}), t);
  std::vector<const Instance*> before = h.engine().live_instances();
  for (const Instance* i : before) {
    auto* w = const_cast<Instance*>(i);
    w->hspeed = 9;
    w->set_alarm(1, 50);
    w->vars<double>() = 3;
  }
  h.tap('R');
  h.frame();
  h.frame();
  const std::vector<const Instance*> after = h.engine().live_instances();
  ASSERT_EQ(after.size(), before.size());
  const engine::InstanceId ids[] = {100004, 100006, 100005, 100007};  // by object, then created
  for (std::size_t k = 0; k < after.size(); ++k) {
    EXPECT_EQ(after[k], before[k]);
    EXPECT_EQ(after[k]->rest().id, ids[k]);
    EXPECT_EQ(after[k]->hspeed, 0);
    EXPECT_EQ(after[k]->alarm(1), -1);
    EXPECT_EQ(after[k]->vars<double>(), 0);
  }
}

TEST(InstanceStore, EachInstanceKeepsItsOwnRestAndAlarmsAcrossBlocksAndCompaction) {
  // Enough instances for several blocks; every third one destroyed, so that compaction moves the
  // rest across the blocks' boundaries. Each instance's record, rest and alarms must stay its own.
  engine::InstanceStore store;
  const int count = static_cast<int>(3 * engine::InstanceStore::kBlock + 7);
  for (int k = 0; k < count; ++k) {
    Instance& i = store.emplace_back();
    i.x = static_cast<float>(k);
    i.rest().id = k;
    i.rest().depth = k * 0.5;
    i.rest().image_blend = k;
    if (k % 5 == 0)
      i.set_alarm(k % engine::kAlarmCount, k);
    i.destroyed = k % 3 == 0;
  }
  store.erase_destroyed();
  int k = 0;
  std::size_t kept = 0;
  store.for_each([&](const Instance& i) {
    while (k % 3 == 0)
      ++k;
    ++kept;
    EXPECT_EQ(i.x, static_cast<float>(k));
    EXPECT_EQ(i.rest().id, k);
    EXPECT_EQ(i.rest().depth, k * 0.5);
    EXPECT_EQ(i.rest().image_blend, k);
    for (int a = 0; a < engine::kAlarmCount; ++a)
      EXPECT_EQ(i.alarm(a), k % 5 == 0 && a == k % engine::kAlarmCount ? k : -1) << k << " " << a;
    ++k;
  });
  EXPECT_EQ(kept, store.size());
  EXPECT_EQ(kept, static_cast<std::size_t>(count - (count + 2) / 3));

  // Cleared and filled again, the storage gives fresh instances: no alarm of the one before.
  store.clear();
  engine::Alarms none;
  none.fill(-1);
  for (int n = 0; n < count; ++n)
    EXPECT_EQ(store.emplace_back().alarms(), none) << n;
}

TEST_F(EngineRules, MotionAddsTheSpeedsInSinglePrecision) {
  Harness h(fixture_data({{2, 0.1, 0}}), fixture_table());
  h.mut(2).hspeed = 0.2f;
  h.mut(2).vspeed = -3;
  h.frame();
  EXPECT_EQ(h.one(2).x, static_cast<float>(static_cast<double>(0.1f) + static_cast<double>(0.2f)));
  EXPECT_EQ(h.one(2).y, -3.0f);
}

// ---- Collisions -----------------------------------------------------------------------------

TEST(Collision, BoxEdgesRoundToNearestWithTiesToEven) {
  engine::GameData d = fixture_data({{0, 0, 0}});
  Harness h(d, fixture_table());
  const engine::Engine& e = h.engine();
  struct Case {
    float x, scale;
    std::int64_t left, right;
  };
  // spr_block: 4 pixels, origin 2, mask 0..3: edges at x - 2*scale and x + 1*scale.
  const Case cases[] = {
      {10, 1, 8, 11},      {10.5f, 1, 8, 12},  // 8.5 -> 8, 11.5 -> 12
      {11.5f, 1, 10, 12},                      // 9.5 -> 10, 12.5 -> 12
      {10, 0.75f, 8, 11},                      // 8.5 -> 8, 10.75 -> 11
      {10, -1, 9, 12},                         // mirrored
      {10, 0.25f, 10, 10},                     // 9.5 -> 10, 10.25 -> 10: one pixel
  };
  for (const Case& c : cases) {
    engine::Instance i;
    i.sprite = 1;
    i.x = c.x;
    i.image_xscale = c.scale;
    engine::Box b{};
    ASSERT_TRUE(e.bounding_box(i, b));
    EXPECT_EQ(b.left, c.left) << c.x << " x" << c.scale;
    EXPECT_EQ(b.right, c.right) << c.x << " x" << c.scale;
  }
  engine::Instance none;
  engine::Box b{};
  EXPECT_FALSE(e.bounding_box(none, b));
}

class Collisions : public EngineRules {
 protected:
  // obj_a (0) has a Collision event with obj_b (1); obj_b with obj_a too; obj_plain (2) has none.
  engine::ObjectTable table() {
    engine::ObjectTable t(3);
    t[0].name = "obj_a";
    t[1].name = "obj_b";
    t[2].name = "obj_plain";
    t[0].collision = {{1, Behaviour::collide}};
    t[1].collision = {{0, Behaviour::collide}, {2, Behaviour::collide}};
    return t;
  }
  engine::GameData data(std::vector<engine::PlacedInstance> placed) {
    engine::GameData d = fixture_data(std::move(placed));
    d.objects[0].sprite = d.objects[1].sprite = 1;  // 4x4 blocks about their centre
    return d;
  }
  // The events of `frames` frames ("frame end" after each), first with the broad phase and then
  // with the test of every pair, each run set going by `start`.
  static std::array<std::vector<std::string>, 2> events_both_ways(
      const engine::GameData& d, const engine::ObjectTable& t, std::uint64_t seed, int frames,
      const std::function<void(Harness&)>& start = {}) {
    std::array<std::vector<std::string>, 2> logs;
    for (int reference = 0; reference < 2; ++reference) {
      engine::EngineOptions options{true, seed};
      options.all_pairs_collisions = reference == 1;
      Harness h(d, t, options);
      if (start)
        start(h);
      g_log.clear();
      for (int f = 0; f < frames; ++f) {
        h.frame();
        g_log.push_back("frame end");
      }
      logs[static_cast<std::size_t>(reference)] = g_log;
    }
    return logs;
  }
};

TEST_F(Collisions, EachTouchingPairOnceWithBothSidesThatHaveAnEvent) {
  // a at 10 covers 8..11; b at 14 covers 12..15 (no touch); b at 13 covers 11..14 (shares x = 11).
  Harness h(data({{0, 10, 10}, {1, 14, 10}, {1, 13, 10}}), table());
  EXPECT_EQ(frame_log(h), (std::vector<std::string>{"collide 0:100000 with 100002",
                                                    "collide 1:100002 with 100000"}));
}

TEST_F(Collisions, AnInstanceWithoutASpriteNeverTouches) {
  Harness h(data({{1, 10, 10}, {2, 10, 10}}), table());
  EXPECT_TRUE(frame_log(h).empty());
  h.data().objects[2].sprite = 1;  // give obj_plain a sprite for the next room start
  Harness g(h.data(), table());
  EXPECT_EQ(frame_log(g), (std::vector<std::string>{"collide 1:100000 with 100001"}));
}

TEST_F(Collisions, AreTestedAfterTheMotion) {
  Harness h(data({{0, 10, 10}, {1, 20, 10}}), table());
  h.mut(0).hspeed = 6;  // 16: covers 14..17, b covers 18..21
  EXPECT_TRUE(frame_log(h).empty());
  EXPECT_EQ(frame_log(h).size(), 2u);  // 22: touches
}

TEST(ObjectTable, ACollisionWithAnObjectThatDoesNotExistIsRefused) {
  engine::ObjectTable t = fixture_table();
  t[0].collision = {{3, Behaviour::collide}};
  EXPECT_THROW(Harness(fixture_data({}), t), std::invalid_argument);
}

// Draws one rectangle in each colour of the table and keeps the colours the renderer is given.
struct ColourProbe final : engine::Renderer {
  bool active() const override { return true; }
  void begin_frame(int, int, engine::Colour) override {}
  void draw_sprite(const engine::Sprite&, float, float, float, float, engine::Colour) override {}
  void fill_rectangle(float, float, float, float, engine::Colour colour) override {
    fills.push_back(colour);
  }
  void draw_text(const engine::Font&, double, double, engine::HAlign, engine::Colour,
                 std::string_view) override {}
  void end_frame() override {}
  std::vector<engine::Colour> fills;
};

struct ColourCase {
  double colour;
  engine::Colour drawn;
};
const ColourCase kColourCases[] = {
    {16711680, engine::c_blue},
    {8421504.9, engine::c_gray},  // toward zero
    {16711680 + 16777216.0, engine::c_blue},
    {-1, engine::c_white},  // the low 24 bits
    {std::numeric_limits<double>::quiet_NaN(), engine::c_black},
    {std::numeric_limits<double>::infinity(), engine::c_black},
    {-std::numeric_limits<double>::infinity(), engine::c_black},
    {1e300, engine::c_black},
    {-1e19, engine::c_black},
};

void draw_every_colour(Ctx& g) {
  for (const ColourCase& c : kColourCases) {
    g.draw_set_colour(c.colour);
    g.draw_rectangle(0, 0, 1, 1, 0);
  }
}

TEST(DrawSettings, AColourIsTheLow24BitsOfItsWholePartAndBlackOutsideTheIntegers) {
  engine::ObjectTable t = fixture_table();
  t[0].draw = draw_every_colour;
  ColourProbe probe;
  Harness h(fixture_data({{0, 10, 10}}), t, Harness::Devices{.renderer = &probe});
  h.frame();
  ASSERT_EQ(probe.fills.size(), std::size(kColourCases));
  for (std::size_t i = 0; i < std::size(kColourCases); ++i)
    EXPECT_EQ(probe.fills[i], kColourCases[i].drawn) << kColourCases[i].colour;
}

// Random rooms, crowded enough that some pairs of objects are swept and others tested in full,
// against the plain test of every pair: the same events, in the same order, frame after frame.
// Instances move, some have no sprite, scales are mirrored, tiny or large, and instances are
// destroyed both before the phase and by their own Collision events within it.
struct Crowd {
  static void log(Ctx& g) {
    g_log.push_back(std::to_string(g.self().rest().id) + " with " +
                    std::to_string(g.other().rest().id));
  }
  static void log_and_leave(Ctx& g) {
    log(g);
    g.instance_destroy();
  }
  static void step(Ctx& g) {
    const Instance& i = g.self();
    g.self().x = static_cast<float>(i.x + static_cast<float>(i.rest().id % 7) - 3);
    g.self().y = static_cast<float>(i.y + static_cast<float>(i.rest().id % 5) - 2);
    if (i.rest().id % 23 == 0)
      g.instance_destroy();
  }
};

TEST_F(Collisions, TheBroadPhaseRunsTheEventsOfTestingEveryPairInTheSameOrder) {
  // 0 obj_a and 3 obj_d: 4x4 blocks; 1 obj_b: a dot; 2 obj_plain: no sprite; 4 obj_e: a block
  // with no events, which obj_a's event with it still makes a colliding pair.
  engine::ObjectTable t(5);
  const char* names[] = {"obj_a", "obj_b", "obj_plain", "obj_d", "obj_e"};
  for (std::size_t o = 0; o < 5; ++o) {
    t[o].name = names[o];
    t[o].step = Crowd::step;
  }
  t[0].collision = {{1, Crowd::log}, {0, Crowd::log}, {4, Crowd::log}};
  t[1].collision = {{0, Crowd::log}, {2, Crowd::log}};
  t[3].collision = {{0, Crowd::log_and_leave}, {3, Crowd::log}};
  constexpr float kScales[] = {-3.5f, -1, -0.25f, 0, 0.5f, 1, 2.75f, 12};
  std::size_t events = 0;
  // Seeds 13 to 16: a few obj_b against many obj_a, whose tests the broad phase takes otherwise.
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    std::vector<engine::PlacedInstance> placed;
    const bool few_against_many = seed > 12;
    for (int o = 0; o < 5; ++o) {
      int count = static_cast<int>(rng() % 90);
      if (few_against_many && o < 2)
        count = o == 0 ? 100 + count * 3 : 1 + count % 8;
      for (int k = 0; k < count; ++k) {
        engine::PlacedInstance p{o, static_cast<double>(rng() % 200) - 20,
                                 static_cast<double>(rng() % 160) - 20};
        p.image_xscale = kScales[rng() % std::size(kScales)];
        p.image_yscale = kScales[rng() % std::size(kScales)];
        placed.push_back(p);
      }
    }
    std::shuffle(placed.begin(), placed.end(), rng);
    engine::GameData d = fixture_data(placed);
    d.objects = {{"obj_a", 1, true},
                 {"obj_b", 0, true},
                 {"obj_plain", -1, true},
                 {"obj_d", 1, true},
                 {"obj_e", 1, true}};
    d.rooms[0].width = 160;
    d.rooms[0].height = 120;
    const auto logs = events_both_ways(d, t, seed, 20);
    EXPECT_EQ(logs[0], logs[1]);
    events += logs[1].size();
  }
  EXPECT_GT(events, 5000u + 16 * 20);  // the rooms are crowded: most frames run many events
}

// Instances that change what their boxes are made of, each in its own way and frame: mirrored or
// stretched in place, given another sprite or none, moved by their own Step, created (also by a
// Collision event) and destroyed. The kept colliders and boxes must give the events of collecting
// and measuring everything afresh in every frame.
struct Changing {
  struct Vars {
    double age;
  };
  static int k(Ctx& g) {
    Instance& i = g.self();
    i.vars<Vars>().age += 1;
    // Five cases on from one frame to the next, so a change stands for a few frames.
    return static_cast<int>((i.rest().id + 5 * static_cast<std::int64_t>(i.vars<Vars>().age)) % 13);
  }
  static void step(Ctx& g) {
    Instance& i = g.self();
    switch (k(g)) {
      case 0:
        i.image_xscale = -i.image_xscale;
        break;
      case 1:
        i.image_yscale = i.image_yscale > 8 ? 0.5f : i.image_yscale * 2;
        break;
      case 2:
        i.sprite = i.sprite == 1 ? 0 : i.sprite == 0 ? -1 : 1;
        break;
      case 3:
        i.x = static_cast<float>(i.x + 5);
        break;
      case 4:
        if (i.rest().id % 3 == 0 && g.instance_number(i.object) < 120)
          g.instance_create_depth(i.x + 1, i.y, 0, i.object);
        break;
      case 5:
        if (i.rest().id % 4 == 0)
          g.instance_destroy();
        break;
      default:
        break;
    }
  }
  static void log_and_spawn(Ctx& g) {
    Crowd::log(g);
    if (g.self().rest().id % 5 == 0 && g.instance_number(2) < 120)
      g.instance_create_depth(g.other().x, g.other().y, 0, 2);
  }
};

TEST_F(Collisions, KeptCollidersAndBoxesFollowEveryChangeAsMeasuringAfreshDoes) {
  // obj_few (0, a handful) meets 1, 2 and 3 (side by side: one search); obj_b (1) meets itself and
  // obj_d (3); 2 and 3 are crowds.
  engine::ObjectTable t(4);
  const char* names[] = {"obj_few", "obj_b", "obj_c", "obj_d"};
  for (std::size_t o = 0; o < 4; ++o) {
    t[o].name = names[o];
    t[o].step = Changing::step;
  }
  t[0].collision = {{1, Crowd::log}, {2, Changing::log_and_spawn}, {3, Crowd::log}};
  t[1].collision = {{1, Crowd::log}, {3, Crowd::log_and_leave}};
  t[3].collision = {{0, Crowd::log}};
  std::size_t events = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    std::vector<engine::PlacedInstance> placed;
    const int counts[] = {3, 60, 40, 70};
    for (int o = 0; o < 4; ++o) {
      for (int n = 0; n < counts[o]; ++n) {
        engine::PlacedInstance p{o, static_cast<double>(rng() % 160),
                                 static_cast<double>(rng() % 120)};
        p.image_xscale = 1 + static_cast<double>(rng() % 4);
        placed.push_back(p);
      }
    }
    engine::GameData d = fixture_data(placed);
    d.objects = {{"obj_few", 1, true}, {"obj_b", 1, true}, {"obj_c", 0, true}, {"obj_d", 1, true}};
    // Some stand still, the others drift: kept boxes and moved ones side by side.
    const auto logs = events_both_ways(d, t, seed, 30, [](Harness& h) {
      for (int o = 0; o < 4; ++o) {
        for (const Instance* i : h.of(o)) {
          if (i->rest().id % 2 == 0)
            const_cast<Instance*>(i)->hspeed = static_cast<float>(i->rest().id % 5) - 2;
        }
      }
    });
    EXPECT_EQ(logs[0], logs[1]);
    events += logs[1].size();
  }
  EXPECT_GT(events, 2000u);  // with "frame end" 180 of them
}

// Edges on a rounding tie: to even, in the room and at the ends of the 32-bit range, where an edge
// that rounds to 2^31 (or to INT32_MIN) takes the phase to whole boxes. obj_a's box is x - 2*scale
// to x + scale, obj_b's bx - 2 to bx + 1; whether they meet hangs on how a's edge rounds.
TEST_F(Collisions, EdgesOnATieRoundToEvenAsTheReferenceDoes) {
  struct Case {
    float ax, ascale, bx;
    bool meet;
  };
  const Case cases[] = {
      {10.5f, 1, 14, true},                             // right edge 11.5 -> 12, b from 12
      {11.5f, 1, 15, false},                            // 12.5 -> 12, b from 13
      {-10.5f, 1, -7, false},                           // -9.5 -> -10, b from -9
      {-11.5f, 1, -8, true},                            // -10.5 -> -10, b from -10
      {2147483520.0f, 127.5f, 2147483520.0f, true},     // 2147483647.5 -> 2^31: not 32 bits
      {2147483520.0f, 127.25f, 2147483520.0f, true},    // 2147483647.25 -> INT32_MAX
      {-2147483520.0f, -127.5f, -2147483520.0f, true},  // -2147483647.5 -> INT32_MIN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ax << " x" << c.ascale << " and " << c.bx);
    engine::PlacedInstance a{0, c.ax, 10}, b{1, c.bx, 10};
    a.image_xscale = c.ascale;
    const auto logs = events_both_ways(data({a, b}), table(), 1, 2);
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(logs[1].size(), c.meet ? 6u : 2u);  // both sides each frame, then "frame end"
  }
}

// In a room of many colliders the boxes are kept in 16 bits: a pair beyond that range on either
// side, apart, must not meet as two boxes held to the range's edge would; within it they meet.
TEST_F(Collisions, ManyBoxesBeyondSixteenBitsMeetOnlyWhereTheyTouch) {
  struct Case {
    float ax, bx;
    bool meet;
  };
  const Case cases[] = {
      {33000, 33100, false}, {-33000, -33100, false}, {32000, 32003, true}, {40000, 40003, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ax << " and " << c.bx);
    std::vector<engine::PlacedInstance> placed{{0, c.ax, 10}, {1, c.bx, 10}};
    for (int k = 0; k < 70; ++k)  // apart from each other and from the pair
      placed.push_back({1, 10.0 + 8 * k, 100});
    const auto logs = events_both_ways(data(placed), table(), 1, 2);
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(logs[1].size(), c.meet ? 6u : 2u);  // both sides each frame, then "frame end"
  }
}

// Boxes whose edges 32 bits (or 16) do not hold, or that are NaN: the phase keeps its boxes in 16
// or 32 bits and takes every box wider in a frame where one of them does not fit. In every other
// frame instances step across the edges of those ranges (where a float's steps are 128 pixels at
// 2^31, so many boxes meet), jump far beyond them (where two boxes held to the same edge would seem
// to meet), or turn NaN; the frames in between have every box in range.
struct FarOut {
  static void step(Ctx& g) {
    Instance& i = g.self();
    const bool odd = static_cast<int>(i.vars<Changing::Vars>().age++) % 2 == 0;
    switch (i.rest().id % 6) {
      case 0:  // out by 300 to 600 in every other frame, and back: across the range's edge
        i.x = static_cast<float>(i.x +
                                 (odd ? 1 : -1) * (static_cast<double>(i.rest().id % 2) + 1) * 300);
        break;
      case 1:  // the same on y, the other way
        i.y = static_cast<float>(i.y -
                                 (odd ? 1 : -1) * (static_cast<double>(i.rest().id % 2) + 1) * 300);
        break;
      case 2:  // NaN in every other frame
        if (i.rest().id % 4 == 0)
          i.x = odd ? std::numeric_limits<float>::quiet_NaN() : 12.0f;
        break;
      case 3: {  // far out in every other frame, one of four places
        constexpr float kFar[] = {3e9f, 3.5e9f, -3e9f, -5e12f};
        i.y = odd ? kFar[i.rest().id % 4] : 14.0f;
        break;
      }
      default:
        break;
    }
  }
};

TEST_F(Collisions, BoxesBeyondSixteenOrThirtyTwoBitsOrNaNGiveTheEventsOfTheReference) {
  engine::ObjectTable t(2);
  t[0].name = "obj_a";
  t[1].name = "obj_b";
  for (std::size_t o = 0; o < 2; ++o)
    t[o].step = FarOut::step;
  t[0].collision = {{1, Crowd::log}, {0, Crowd::log}};
  t[1].collision = {{0, Crowd::log}, {1, Crowd::log}};
  // Just inside the ranges' edges (2^31 is 2147483648, 2^15 32768), or in the room.
  // The boxes are made in 16 bits only where there are many (kManyForSmallBoxes).
  struct Range {
    double edges[2];
    int instances;
  };
  static constexpr Range kRanges[] = {{{2147483000.0, -2147483000.0}, 40},
                                      {{32500.0, -32500.0}, 100}};
  constexpr float kScales[] = {1, -1, 4, 0.5f, 300};
  for (const Range& range : kRanges) {
    const auto& edges = range.edges;
    std::size_t events = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", edges at " << edges[0]);
      std::mt19937_64 rng(seed);
      std::vector<engine::PlacedInstance> placed;
      // The instances that drift (ids from 100000 on: k % 6 of 2 and 3) start near an edge or in
      // the room, the others in the room.
      auto place = [&rng, &edges](bool drifts) {
        return drifts && rng() % 2 == 0 ? edges[rng() % std::size(edges)]
                                        : 10 + static_cast<double>(rng() % 6);
      };
      for (int k = 0; k < range.instances; ++k) {
        const bool drifts = k % 6 == 2 || k % 6 == 3;
        engine::PlacedInstance p{static_cast<int>(rng() % 2), place(drifts), place(drifts)};
        p.image_xscale = kScales[rng() % std::size(kScales)];
        p.image_yscale = kScales[rng() % std::size(kScales)];
        placed.push_back(p);
      }
      engine::GameData d = data(placed);
      const auto logs = events_both_ways(d, t, seed, 12);
      EXPECT_EQ(logs[0], logs[1]);
      events += logs[1].size();
    }
    EXPECT_GT(events, 8u * 12 + 500);  // many meetings besides the frame ends
  }
}

}  // namespace
