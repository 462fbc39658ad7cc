#pragma once
// What the engine needs from the machine: a clock to pace frames by, key events, sound, a window
// mode and a picture. The SDL2 platform and the headless one implement these.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/colour.hpp"
#include "engine/keyboard.hpp"
#include "engine/resources.hpp"

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual std::int64_t now_ns() = 0;
  // Returns at (or as soon as possible after) the deadline. Headless clocks jump to it.
  virtual void sleep_until(std::int64_t deadline_ns) = 0;
};

class Input {
 public:
  virtual ~Input() = default;
  // Hands the keyboard every key event that arrived before frame `frame` (counted from 1).
  virtual void poll(std::uint64_t frame, Keyboard& keyboard) = 0;
  // The window was closed: the game ends as if by game_end.
  virtual bool quit_requested() { return false; }
};

class Audio {
 public:
  virtual ~Audio() = default;
  // Starts a new playback of the sound, in addition to any already running.
  virtual void play(int sound, double priority, bool loop) = 0;
  // True while any playback of the sound is running.
  virtual bool is_playing(int sound) = 0;
};

// One present of the picture: when it was asked for and when it returned, in the Clock's time.
struct Present {
  std::int64_t asked_ns = 0;
  std::int64_t returned_ns = 0;
};

// A display whose presents wait for its vertical blank, so steps can be paced by its refreshes.
class Vsync {
 public:
  virtual ~Vsync() = default;
  // Shows the last picture once more, waiting for the blank; false when nothing could be shown
  // (a minimised window).
  virtual bool present_again() = 0;
  // Moves every present made since the previous call into `out` (cleared first), oldest first:
  // the frames' own, those shown again, and any the window needed (exposed, resized).
  virtual void take_presents(std::vector<Present>& out) = 0;
  // Presents stop (or start again) waiting for the blank: a display slower than the steps would
  // otherwise hold the game back.
  virtual void wait_for_blank(bool on) = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual bool fullscreen() const = 0;
  virtual void set_fullscreen(bool on) = 0;
  // The display's vertical blank when presents wait for it (--vsync); null when they do not.
  virtual Vsync* vsync() { return nullptr; }
};

enum class HAlign { left = 0, center = 1, right = 2 };

class Renderer {
 public:
  virtual ~Renderer() = default;
  // When false the engine skips the drawing phase altogether (drawing never changes game state).
  // Asked once, as the engine is made: a renderer is active or not for its whole life.
  virtual bool active() const = 0;
  virtual void begin_frame(int room_width, int room_height, Colour background) = 0;
  virtual void draw_sprite(const Sprite& sprite, float x, float y, float xscale, float yscale,
                           Colour blend) = 0;
  // Corners already ordered; fills x1..x2+1 by y1..y2+1 in the colour.
  virtual void fill_rectangle(float x1, float y1, float x2, float y2, Colour colour) = 0;
  virtual void draw_text(const Font& font, double x, double y, HAlign halign, Colour colour,
                         std::string_view text) = 0;
  virtual void end_frame() = 0;
};

struct Platform {
  Clock& clock;
  Input& input;
  Audio& audio;
  Window& window;
  Renderer& renderer;
};

}  // namespace engine
