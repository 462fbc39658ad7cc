#pragma once
// The headless platform: a clock that never waits, a window mode that is only a flag, no picture,
// and a model of the sounds that play, kept in game time. Scripted keys are
// record/input_script.hpp.

#include <cstdint>
#include <vector>

#include "engine/platform.hpp"
#include "engine/resources.hpp"

namespace platform::headless {

// Virtual time: sleeping jumps straight to the deadline.
class Clock final : public engine::Clock {
 public:
  std::int64_t now_ns() override { return now_; }
  void sleep_until(std::int64_t deadline_ns) override {
    if (deadline_ns > now_)
      now_ = deadline_ns;
  }

 private:
  std::int64_t now_ = 0;
};

class Window final : public engine::Window {
 public:
  bool fullscreen() const override { return fullscreen_; }
  void set_fullscreen(bool on) override { fullscreen_ = on; }

 private:
  bool fullscreen_ = false;
};

// What would be playing on a device: each playback runs for its sound's length in game time,
// a looping one until the game ends.
class Audio final : public engine::Audio {
 public:
  Audio(engine::Clock& clock, const std::vector<engine::Sound>& sounds)
      : clock_(clock), sounds_(sounds) {}
  void play(int sound, double priority, bool loop) override;
  bool is_playing(int sound) override;
  // Playbacks kept: those running, and ended one-shots not yet forgotten.
  std::size_t playbacks() const { return playing_.size(); }

 private:
  struct Playback {
    int sound;
    std::int64_t start_ns;
    bool loop;
  };
  engine::Clock& clock_;
  const std::vector<engine::Sound>& sounds_;
  std::vector<Playback> playing_;
  std::int64_t swept_ns_ = -1;  // when ended playbacks were last forgotten
};

class NullRenderer final : public engine::Renderer {
 public:
  bool active() const override { return false; }
  void begin_frame(int, int, engine::Colour) override {}
  void draw_sprite(const engine::Sprite&, float, float, float, float, engine::Colour) override {}
  void fill_rectangle(float, float, float, float, engine::Colour) override {}
  void draw_text(const engine::Font&, double, double, engine::HAlign, engine::Colour,
                 std::string_view) override {}
  void end_frame() override {}
};

}  // namespace platform::headless
