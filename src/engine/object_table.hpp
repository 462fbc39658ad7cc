#pragma once
// Which events each object has, and the handlers bound to them. Dispatch follows this table: an
// object without an event is never served in that event's phase.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/instance.hpp"

namespace engine {

class Ctx;
using Handler = void (*)(Ctx&);

// One of an object's own variables as the trace shows it: its name, and how to read it from the
// trivially copyable struct of doubles that the instance holds (see Instance::vars).
struct VarField {
  std::string name;
  double (*get)(const Instance&);
};

template <class T, double T::*Member>
double read_var(const Instance& i) {
  return i.vars<T>().*Member;
}

struct ObjectEvents {
  std::string name{};  // given by the object table, from the object's row
  Handler pre_create = nullptr;
  Handler create = nullptr;
  Handler step = nullptr;
  Handler draw = nullptr;
  std::array<Handler, kAlarmCount> alarm{};
  std::vector<std::pair<int, Handler>> key_press{};  // virtual-key code, handler
  std::vector<std::pair<int, Handler>> collision{};  // other object's index, handler
  std::vector<VarField> vars{};                      // in the order the trace writes them
};

// Objects in index order.
using ObjectTable = std::vector<ObjectEvents>;

// One object's events, bound to its handlers: defined beside them, one for each object's index
// (content/names.hpp), as `template <> ObjectEvents events_of<content::obj_x>() { ... }`. The
// object table takes them in index order and gives each its name and the PreCreate event that
// every object has.
template <int Object>
ObjectEvents events_of();

}  // namespace engine
