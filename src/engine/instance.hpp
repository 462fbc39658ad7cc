#pragma once
// An instance: the engine's plain record of built-in variables, plus a small block that holds the
// object's own variables as a struct of doubles (see ObjectVars in object_table.hpp).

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

// Laid out for the phases that walk every instance: what motion, the collision boxes and the
// handlers of a Step read first, in the first 64 bytes; the alarms and the rest behind.
struct Instance {
  // Kept in single precision by the engine: a real written here is rounded to float. Position
  // and scale side by side: a collision box is made from these four.
  float x = 0.0f;
  float y = 0.0f;
  float image_xscale = 1.0f;
  float image_yscale = 1.0f;
  float hspeed = 0.0f;
  float vspeed = 0.0f;

  int object = -1;
  int sprite = -1;  // -1: no sprite, never touches anything
  bool visible = true;
  bool destroyed = false;  // engine bookkeeping
  Colour image_blend = c_white;

  // The object's own variables. The byte array implicitly creates the (implicit-lifetime) struct
  // the object's handlers read through vars<T>().
  alignas(double) std::byte vars_storage[kVarsCapacity]{};

  std::uint64_t born_phase = 0;  // engine bookkeeping: the phase serial in which it was created
  InstanceId id = 0;
  double depth = 0.0;
  std::array<std::int32_t, kAlarmCount> alarm{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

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

  // Writing an alarm rounds the real to the nearest integer, ties to even.
  void set_alarm(int index, double value);
};

}  // namespace engine
