#pragma once
// The one face the game's handlers see: the instance a handler runs for, the other instance of a
// collision, the game's global, and the engine's operations under the names the game's rules use.

#include <algorithm>
#include <string>

#include "engine/colour.hpp"
#include "engine/instance.hpp"
#include "engine/keyboard.hpp"
#include "engine/real.hpp"

namespace engine {

class Engine;

// The game's global variables. The game has exactly one.
struct Globals {
  double stam = 0.0;
};

inline constexpr int fa_left = 0;
inline constexpr int fa_center = 1;
inline constexpr int fa_right = 2;

class Ctx {
 public:
  Ctx(Engine& engine, Instance& self, Instance* other)
      : engine_(engine), self_(&self), other_(other) {}

  Instance& self() { return *self_; }
  // The touching instance, in a Collision event; the instance itself elsewhere.
  Instance& other() { return other_ != nullptr ? *other_ : *self_; }

  Globals& global();

  // Room
  double room_width() const;
  double room_height() const;
  void room_restart();
  void game_end();

  // Instances
  double instance_number(double object) const;
  double instance_create_depth(double x, double y, double depth, double object);
  void instance_destroy();
  // No object of this game has a parent, so there is nothing to inherit.
  double event_inherited() { return 0; }

  // Keyboard, random, speed
  double keyboard_check(double key) const;
  double random(double n);
  double randomize();
  void game_set_speed(double value, double type);

  // Sound and window
  double audio_is_playing(double sound) const;
  double audio_play_sound(double sound, double priority, double loop);
  double window_get_fullscreen() const;
  void window_set_fullscreen(double full);

  // Drawing
  void draw_set_colour(double colour);
  void draw_set_halign(double halign);
  void draw_set_font(double font);
  void draw_rectangle(double x1, double y1, double x2, double y2, double outline);
  void draw_text(double x, double y, const std::string& text);
  static std::string string(double value) { return real_to_string(value); }

 private:
  friend class Engine;
  // The same context for the next instance of a phase that serves many.
  void rebind(Instance& self) { self_ = &self; }

  Engine& engine_;
  Instance* self_;
  Instance* other_;
};

// Helpers on reals, exact to how the game uses them.
constexpr double clamp(double v, double lo, double hi) {
  return std::min(std::max(v, lo), hi);
}
constexpr double lerp(double a, double b, double t) {
  return a + t * (b - a);
}

}  // namespace engine
