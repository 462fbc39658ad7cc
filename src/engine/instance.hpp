#pragma once
// An instance: the engine's plain record of built-in variables, plus a small block that holds the
// object's own variables as a struct of doubles (see ObjectVars in object_table.hpp).
//
// An instance lives in two parts. What every frame's phases read and write (position, scale,
// speeds, object, sprite, the flags and the object's own variables) is the record itself, 64
// bytes: one cache line. The rest (the id, the depth, the tint and the alarms) is kept apart, in
// arrays beside the records of its block (see InstanceStore), and reached through rest() and the
// alarm accessors: in a big room the phases then walk a third less memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/colour.hpp"

namespace engine {

inline constexpr int kAlarmCount = 12;
// Room for an object's own variables: four doubles (the player has four).
inline constexpr std::size_t kVarsCapacity = 32;

using InstanceId = std::int64_t;
using Alarms = std::array<std::int32_t, kAlarmCount>;

// The part of an instance that the frame's phases seldom read. Half a record's size, so that the
// address of an instance's rest is a step from its record's (instance_block).
struct alignas(32) InstanceRest {
  InstanceId id = 0;
  double depth = 0.0;
  Colour image_blend = c_white;
};

// The record the phases walk. Only an instance in an InstanceStore has the rest: a record made on
// its own holds the built-in variables below and nothing more.
struct alignas(64) Instance {
  // Kept in single precision by the engine: a real written here is rounded to float. Position
  // and scale side by side: a collision box is made from these four.
  float x = 0.0f;
  float y = 0.0f;
  float image_xscale = 1.0f;
  float image_yscale = 1.0f;
  float hspeed = 0.0f;
  float vspeed = 0.0f;

  std::int16_t object = -1;
  std::int16_t sprite = -1;  // -1: no sprite, never touches anything
  bool visible = true;
  bool destroyed = false;  // engine bookkeeping
  // Engine bookkeeping: whether an alarm has been written since the instance was made. Until then
  // every alarm is -1 and the alarms' memory is not touched: a room start need not write twelve
  // counters for each instance, when few instances ever set one.
  bool alarms_written = false;

  // The object's own variables. The byte array implicitly creates the (implicit-lifetime) struct
  // the object's handlers read through vars<T>().
  alignas(double) std::byte vars_storage[kVarsCapacity]{};

  template <class T>
  T& vars() {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kVarsCapacity &&
                  alignof(T) <= alignof(double));
    return *std::launder(reinterpret_cast<T*>(vars_storage));
  }
  template <class T>
  const T& vars() const {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kVarsCapacity &&
                  alignof(T) <= alignof(double));
    return *std::launder(reinterpret_cast<const T*>(vars_storage));
  }

  // The id, the depth and the tint.
  InstanceRest& rest();
  const InstanceRest& rest() const;

  // Alarm `index` (0 to kAlarmCount - 1): -1 when it is not counting.
  std::int32_t alarm(int index) const;
  // All twelve, in order.
  Alarms alarms() const;
  // Writing an alarm rounds the real to the nearest integer, ties to even; an index out of range
  // writes nothing.
  void set_alarm(int index, double value);
  // The alarms to count down in place; null while none has been written.
  std::int32_t* counting_alarms();
};

static_assert(sizeof(Instance) == 64, "the record the phases walk is one cache line");

// Where the parts of an instance stand in its store's block: the records first, then the rests,
// then the alarms, in one allocation aligned to its own size, so that a record's address gives its
// block and its index in it. An instance's alarms take a record's size, so that they stand at a
// fixed distance from its record; its rest takes half, so that it stands half the record's offset
// in the block back from a fixed distance.
namespace instance_block {
// The alarms of one instance, where its block keeps them.
struct alignas(64) AlarmSlot {
  Alarms alarms;
};
static_assert(sizeof(AlarmSlot) == sizeof(Instance) &&
              2 * sizeof(InstanceRest) == sizeof(Instance));

inline constexpr std::size_t kBytes = 65536;  // the block's size and alignment
inline constexpr std::size_t kCount = 384;    // instances a block
inline constexpr std::size_t kRestAt = kCount * sizeof(Instance);
inline constexpr std::size_t kAlarmsAt = kRestAt + kCount * sizeof(InstanceRest);
static_assert(kAlarmsAt + kCount * sizeof(AlarmSlot) <= kBytes && (kBytes & (kBytes - 1)) == 0);

inline std::uintptr_t address(const Instance* i) {
  return reinterpret_cast<std::uintptr_t>(i);
}
// The block's start, plus kRestAt, plus half the record's offset in the block.
inline InstanceRest* rest_of(const Instance* i) {
  return reinterpret_cast<InstanceRest*>(address(i) + kRestAt - (address(i) & (kBytes - 1)) / 2);
}
// The block's start, plus kAlarmsAt, plus the record's offset in the block.
inline Alarms* alarms_of(const Instance* i) {
  return &reinterpret_cast<AlarmSlot*>(address(i) + kAlarmsAt)->alarms;
}
}  // namespace instance_block

inline InstanceRest& Instance::rest() {
  return *instance_block::rest_of(this);
}
inline const InstanceRest& Instance::rest() const {
  return *instance_block::rest_of(this);
}

inline std::int32_t Instance::alarm(int index) const {
  if (!alarms_written)
    return -1;
  return (*instance_block::alarms_of(this))[static_cast<std::size_t>(index)];
}

inline Alarms Instance::alarms() const {
  if (!alarms_written)
    return {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  return *instance_block::alarms_of(this);
}

inline std::int32_t* Instance::counting_alarms() {
  return alarms_written ? instance_block::alarms_of(this)->data() : nullptr;
}

}  // namespace engine
