#pragma once
// The runner: one room, its instances, and the frame loop that serves their events in a fixed
// order. Handlers reach the engine only through Ctx (api.hpp).

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/api.hpp"
#include "engine/broad_phase.hpp"
#include "engine/inlining.hpp"
#include "engine/instance.hpp"
#include "engine/instance_store.hpp"
#include "engine/keyboard.hpp"
#include "engine/object_table.hpp"
#include "engine/pacing.hpp"
#include "engine/platform.hpp"
#include "engine/random.hpp"
#include "engine/resources.hpp"

namespace engine {

enum class Change { none, restart, end };

struct EngineOptions {
  // When set, randomize takes its seeds from a generator seeded with this value, so a run repeats
  // exactly; otherwise from the system's entropy.
  bool seeded = false;
  std::uint64_t seed = 0;
  // Test every pair of instances in the collision phase, as the broad phase's reference.
  bool all_pairs_collisions = false;
};

class Engine {
 public:
  Engine(const GameData& data, const ObjectTable& table, Platform platform,
         EngineOptions options = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The game's first room start. Call once, before the first frame.
  void start();
  // Runs one frame: waits for its start (wait_for_frame), then runs it (run_frame_now). Returns
  // false once the game has ended.
  bool run_frame();
  // Waits until the next frame is due by the engine's own pacing: the clock, or the display's
  // blank with presents that wait for it. A loop whose platform paces the frames itself (a
  // browser's animation frames) does not call it.
  // (These two stay functions of their own under link-time optimisation, so a profile can count
  // frames by them: bench/frame_instructions.sh. One call a frame costs nothing to speak of.)
  DRIFTMARK_NOINLINE void wait_for_frame();
  // Runs one frame at once: the window mode asked for, keyboard, the event phases and drawing;
  // then carries out the room change the frame requested. Returns false once the game has ended.
  DRIFTMARK_NOINLINE bool run_frame_now();

  // Called when a frame ends (after drawing, or after the phase that requested a room change),
  // before the change is carried out.
  std::function<void(const Engine&)> on_frame_end;

  // Read access for the trace, tests and tools.
  std::uint64_t frame() const { return frame_; }
  double speed() const { return speed_; }
  bool ended() const { return ended_; }
  Change change() const { return change_; }
  bool fullscreen() const { return platform_.window.fullscreen(); }
  const Globals& globals() const { return globals_; }
  Globals& globals() { return globals_; }
  const GameData& data() const { return data_; }
  const ObjectTable& table() const { return table_; }
  const Room& room() const { return data_.rooms[static_cast<std::size_t>(room_)]; }
  int room_index() const { return room_; }
  // The random sequence that handlers draw from.
  const Random& random() const { return random_; }
  // Live instances in dispatch order: by object index, then in creation order.
  std::vector<const Instance*> live_instances() const;
  // One object's instances in creation order, destroyed ones among them until the frame ends
  // (skip those with `destroyed` set); no copy, for what reads them every frame.
  std::span<const Instance* const> instances_of(int object) const {
    const auto& list = by_object_[static_cast<std::size_t>(object)];
    return {list.data(), list.size()};
  }
  // Sounds started since the previous frame ended, in call order (room starts included).
  const std::vector<int>& sounds_started() const { return sounds_started_; }
  const Keyboard& keyboard() const { return keyboard_; }
  Keyboard& keyboard() { return keyboard_; }

  // The bounding box an instance touches with; false for one without a sprite.
  bool bounding_box(const Instance& inst, Box& box) const;

 private:
  friend class Ctx;

  void start_room();
  // The wait of a display whose presents wait for its blank: out of line, so that the clock's
  // wait needs few registers.
  DRIFTMARK_NOINLINE void wait_for_blank(Vsync& vsync);
  Instance& create_instance(int object, double x, double y, double depth);
  // Serves one handler to every live instance of one object; false once a room change stops
  // the phase.
  bool dispatch_object(int object, Handler h);
  void alarm_phase();
  // The alarm phase's countdown, once some instance has one of `running` (a bit an alarm) counting:
  // out of the frame's way, as in most frames none is.
  DRIFTMARK_NOINLINE void count_alarms(unsigned running);
  void key_press_phase();
  void step_phase();
  void motion_phase();
  void collision_phase();
  // From this many colliders the motion phase makes their boxes in 16 bits where they fit.
  static constexpr std::size_t kManyForSmallBoxes = 64;
  void move_with_small_boxes();
  void find_small_pairs();
  // The colliders of the collision phase and their boxes, as the phase begins.
  void refresh_colliders();
  void collect_colliders();
  void draw_phase();
  void run_handler(Handler h, Instance& self, Instance* other);
  void compact();
  // The phases that serve a handler to the instances of lists that grow while they run (the alarm
  // and key press phases) begin with this: an instance made since sits the phase out. (The others
  // walk lists made before their first handler runs.)
  void begin_phase() { phase_first_id_ = next_id_; }
  // Made in the phase now running (ids grow with creation).
  bool born_in_phase(const Instance& inst) const {
    return next_id_ != phase_first_id_ && inst.rest().id >= phase_first_id_;
  }
  bool stopping() const { return change_ != Change::none; }

  // Operations behind Ctx.
  void request_restart();
  void request_end();
  void set_speed(double speed) {
    speed_ = speed;
    rate_ = pacing_rate(speed);
  }

  const GameData& data_;
  const ObjectTable& table_;
  Platform platform_;
  EngineOptions options_;
  const bool drawing_;  // the renderer is active: the frame has a draw phase

  // Every instance, in creation order; destroyed ones are removed at frame end.
  InstanceStore instances_;
  // The same instances by object, each list in creation order: what dispatch walks. Rebuilt
  // whenever instances_ is compacted.
  std::vector<std::vector<Instance*>> by_object_;
  bool any_destroyed_ = false;  // since the last compaction
  // Set when the set of live instances changes (one created or destroyed, a compaction, a room
  // start): the Step list and the colliders are collected again before their next use.
  bool step_list_stale_ = true;
  bool colliders_stale_ = true;
  std::vector<int> live_count_;  // per object
  InstanceId next_id_ = 100000;
  InstanceId phase_first_id_ = 0;  // next_id_ as the running alarm or key press phase began
  int room_ = 0;
  double room_width_ = 0, room_height_ = 0;  // the room's, as the handlers read them

  Globals globals_;
  Keyboard keyboard_;
  Random random_;
  Random seed_source_;
  Pacer pacer_;
  double speed_ = 30.0;
  int rate_ = pacing_rate(30.0);  // the frames a second speed_ paces at, made when it changes
  std::uint64_t frame_ = 0;
  Change change_ = Change::none;
  bool ended_ = false;
  bool started_ = false;
  int fullscreen_request_ = -1;  // -1 none, else the mode asked for, applied at the next pacing
  std::vector<int> sounds_started_;

  // Drawing settings; they persist between calls and frames.
  Colour draw_colour_ = c_black;
  HAlign draw_halign_ = HAlign::left;
  int draw_font_ = -1;

  // Dispatch lists, from the object table.
  std::vector<int> step_objects_;
  std::array<std::vector<int>, kAlarmCount> alarm_objects_;
  std::vector<unsigned> alarm_events_;  // per object: bit a set when it has Alarm a
  std::vector<int> alarm_holders_;      // the objects with some Alarm event
  // Every instance of an object with a Step event, in dispatch order, with its handler: what the
  // Step phase walks.
  struct StepEntry {
    Instance* instance;
    Handler handler;
  };
  std::vector<StepEntry> step_list_;
  // The entries of step_list_ the Step phase walks: all of them, until a room change is asked for.
  std::size_t step_count_ = 0;
  struct KeyHandler {
    int key;
    int object;
    Handler handler;
  };
  std::vector<KeyHandler> key_handlers_;  // by key, then object
  std::size_t object_count_ = 0;
  std::vector<Handler> collision_;       // [self object * object_count_ + other object]
  std::vector<unsigned char> collides_;  // either side has an event for the pair, same layout
  std::vector<unsigned char> collider_;  // the object takes part in some colliding pair

  // The collision phase and its buffers, kept from frame to frame: the instances of the objects
  // that collide, in dispatch order, by object from phase_begin_[object]; their boxes, made again
  // in every frame (every collider of the game but the pickup moves in every frame, so a test
  // whether one moved costs more than it saves); the pairs that touch.
  // Each sprite's mask edges from its origin, unscaled.
  struct MaskEdges {
    double left, top, right, bottom;
  };
  static Box box_at(const MaskEdges& m, const Instance& inst);
  // The same box in 32 bits, and 0; not 0 (and `box` not that box) when one of its edges is NaN
  // or does not fit.
  static int narrow_box_at(const MaskEdges& m, const Instance& inst, NarrowBox& box);
  std::vector<MaskEdges> masks_;
  BroadPhase broad_phase_;
  std::vector<Instance*> order_;
  // The other live instances, collected with the colliders: what else the motion phase moves
  // while the colliders are those collected.
  std::vector<Instance*> movers_;
  std::vector<std::size_t> phase_begin_;
  std::vector<NarrowBox> boxes_;
  std::vector<SmallBox> small_boxes_;  // made by the motion phase where every box fits
  std::vector<Box> wide_boxes_;  // when some box does not fit in 32 bits, and for the reference
  std::vector<unsigned char> solid_;  // with wide_boxes_: which have a sprite
  // Set by a motion phase that made the boxes of the colliders as it moved them.
  bool boxes_made_ = false;
  // Every box of the phase fits in 32 bits: boxes_ holds them all. Else the phase makes them whole.
  bool boxes_narrow_ = false;
  // Every box of the phase fits in 16 bits: small_boxes_ holds them all (and boxes_ none).
  bool boxes_small_ = false;
  std::vector<TouchingPair> touching_;
  std::vector<Instance*> draw_order_;
};

}  // namespace engine
