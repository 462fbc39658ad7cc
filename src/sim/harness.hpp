#pragma once
// A game on the headless platform, driven frame by frame from a test.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/game_data.hpp"
#include "engine/engine.hpp"
#include "game/objects.hpp"
#include "platform/headless/headless.hpp"
#include "record/input_script.hpp"

namespace sim {

// The shipped data directory, read once.
const engine::GameData& shipped_data();

// A room of the given size holding only the listed instances, on one layer at depth 0.
engine::Room bare_room(int width, int height, std::vector<engine::PlacedInstance> placed);

class Harness {
 public:
  // The shipped game, or the shipped content with `room` in place of rm_test.
  explicit Harness(std::uint64_t seed = 1);
  Harness(engine::Room room, std::uint64_t seed = 1);
  // Sound, picture, keys or window of a test's own (a real mixer, a software renderer, a
  // window's events) in place of the headless ones; null keeps the headless one. The devices
  // must outlive the harness.
  struct Devices {
    engine::Audio* audio = nullptr;
    engine::Renderer* renderer = nullptr;
    engine::Input* input = nullptr;
    engine::Window* window = nullptr;
  };
  // Any content and object table (for engine rules shown with objects of a test's own).
  Harness(engine::GameData data, engine::ObjectTable table, std::uint64_t seed = 1)
      : Harness(std::move(data), std::move(table), Devices{}, seed) {}
  Harness(engine::GameData data, engine::ObjectTable table, Devices devices,
          std::uint64_t seed = 1);
  // The same with options of the engine's own (seeded, or the collision phase's reference).
  Harness(engine::GameData data, engine::ObjectTable table, engine::EngineOptions options);
  Harness(std::optional<engine::Room> room, Devices devices, std::uint64_t seed = 1);

  // Key events land before the next frame's sampling.
  void down(int key) { engine_->keyboard().key_down(key); }
  void up(int key) { engine_->keyboard().key_up(key); }
  void tap(int key) {
    down(key);
    up(key);
  }
  bool frame() { return engine_->run_frame(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      frame();
  }

  engine::Engine& engine() { return *engine_; }
  engine::GameData& data() { return data_; }
  double stam() const { return engine_->globals().stam; }
  platform::headless::Clock& clock() { return clock_; }

  // The live instances of an object, in creation order.
  std::vector<const engine::Instance*> of(int object) const;
  const engine::Instance& one(int object) const;
  engine::Instance& mut(int object);  // the one instance of an object, writable
  int count(int object) const { return static_cast<int>(of(object).size()); }
  // Sound names started in the last frame (as the trace reports them).
  const std::vector<std::string>& last_sounds() const { return last_sounds_; }
  engine::Change last_change() const { return last_change_; }

 private:
  void build(std::uint64_t seed);
  void build(engine::EngineOptions options);

  engine::GameData data_;
  engine::ObjectTable table_;
  platform::headless::Clock clock_;
  app::ScriptInput input_;  // no keys: tests press them on the keyboard
  std::unique_ptr<platform::headless::Audio> audio_;
  platform::headless::Window window_;
  platform::headless::NullRenderer renderer_;
  Devices devices_;
  std::unique_ptr<engine::Engine> engine_;
  std::vector<std::string> last_sounds_;
  engine::Change last_change_ = engine::Change::none;
};

template <class T>
T& vars_of(const engine::Instance& i) {
  return const_cast<engine::Instance&>(i).vars<T>();
}

}  // namespace sim
