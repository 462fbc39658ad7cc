/*
 * Builds an engine on headless devices, or on a test's own, and starts it at once. Each
 * constructor settles the content and object table first and then calls build, which puts the
 * engine together. From then on a hook at each frame's end notes the sounds started and the
 * pending change, and the lookups pick out instances that are still live.
 */
#include "sim/harness.hpp"

#include <stdexcept>

namespace sim {

const engine::GameData& shipped_data() {
  // Loaded on first use. Each harness copies it, so a test that changes its own data leaves this
  // one as it was.
  static const engine::GameData data =
      content::load_game_data(DRIFTMARK_DATA_DIR, game::requirements());
  return data;
}

engine::Room bare_room(int width, int height, std::vector<engine::PlacedInstance> placed) {
  engine::Room room;
  room.name = "rm_test";
  room.width = width;
  room.height = height;
  room.layers.push_back({"Instances", 0, std::nullopt, std::move(placed)});
  return room;
}

Harness::Harness(std::uint64_t seed) : data_(shipped_data()), table_(game::object_table()) {
  build(seed);
}

Harness::Harness(engine::Room room, std::uint64_t seed)
    : data_(shipped_data()), table_(game::object_table()) {
  // The room must be swapped before build, which starts the engine. An out-of-range start room
  // makes at() throw.
  data_.rooms.at(static_cast<std::size_t>(data_.start_room)) = std::move(room);
  build(seed);
}

Harness::Harness(engine::GameData data, engine::ObjectTable table, Devices devices,
                 std::uint64_t seed)
    : data_(std::move(data)), table_(std::move(table)), devices_(devices) {
  build(seed);
}

Harness::Harness(std::optional<engine::Room> room, Devices devices, std::uint64_t seed)
    : data_(shipped_data()), table_(game::object_table()), devices_(devices) {
  if (room)
    data_.rooms.at(static_cast<std::size_t>(data_.start_room)) = std::move(*room);
  build(seed);
}

// The options go through as given; no seed is set here.
Harness::Harness(engine::GameData data, engine::ObjectTable table, engine::EngineOptions options)
    : data_(std::move(data)), table_(std::move(table)) {
  build(options);
}

void Harness::build(std::uint64_t seed) {
  engine::EngineOptions options;
  options.seeded = true;
  options.seed = seed;
  build(options);
}

void Harness::build(engine::EngineOptions options) {
  // Made here and not with the other headless devices, because it needs the sounds of the settled
  // data. It exists even when the test brings its own audio.
  audio_ = std::make_unique<platform::headless::Audio>(clock_, data_.sounds);
  engine_ = std::make_unique<engine::Engine>(
      data_, table_,
      engine::Platform{clock_, devices_.input != nullptr ? *devices_.input : input_,
                       devices_.audio != nullptr ? *devices_.audio : *audio_,
                       devices_.window != nullptr ? *devices_.window : window_,
                       devices_.renderer != nullptr ? *devices_.renderer : renderer_},
      options);
  // The hook keeps `this`, so a built harness must stay where it is. It is set before start so
  // that no frame is missed.
  engine_->on_frame_end = [this](const engine::Engine& e) {
    // Emptied each frame, so a frame without sounds leaves an empty list.
    last_sounds_.clear();
    for (int s : e.sounds_started())
      last_sounds_.push_back(e.data().sounds[static_cast<std::size_t>(s)].name);
    last_change_ = e.change();
  };
  engine_->start();
}

std::vector<const engine::Instance*> Harness::of(int object) const {
  std::vector<const engine::Instance*> out;
  for (const engine::Instance* i : engine_->instances_of(object)) {
    // The engine's list can still hold instances already marked destroyed; they are passed over.
    if (!i->destroyed)
      out.push_back(i);
  }
  return out;
}

// Throws on none as well as on a second live one, so a test cannot go on with the wrong instance.
const engine::Instance& Harness::one(int object) const {
  const engine::Instance* found = nullptr;
  for (const engine::Instance* i : engine_->instances_of(object)) {
    if (i->destroyed)
      continue;
    if (found != nullptr)
      throw std::logic_error("expected exactly one instance");
    found = i;
  }
  if (found == nullptr)
    throw std::logic_error("expected exactly one instance");
  return *found;
}

engine::Instance& Harness::mut(int object) {
  return const_cast<engine::Instance&>(one(object));
}

}  // namespace sim
