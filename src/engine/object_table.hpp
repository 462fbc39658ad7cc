#pragma once
// Which events each object has, and the handlers bound to them. Dispatch follows this table: an
// object without an event is never served in that event's phase.

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/instance.hpp"

namespace engine {

class Ctx;
using Handler = void (*)(Ctx&);

// How an object's own variables are laid out: a trivially copyable struct of doubles held in the
// instance, its starting bytes, and the names under which the trace shows its fields.
struct ObjectVars {
  struct Field {
    std::string name;
    double (*get)(const Instance&);
  };
  std::vector<Field> fields;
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
  std::vector<std::pair<int, Handler>> key_press;          // virtual-key code, handler
  std::vector<std::pair<std::string, Handler>> collision;  // other object's name, handler
  ObjectVars vars;
};

// Objects in index order.
using ObjectTable = std::vector<ObjectEvents>;

}  // namespace engine
