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
  std::string name;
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

}  // namespace engine
