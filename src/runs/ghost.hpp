#pragma once
// A past run raced: its figure drawn translucent over the room, from its code, frame for frame
// beside the game's own. The ghost plays its code headless in an engine of its own, so the game,
// its trace, its recording and its code are the same with it or without it; only the picture
// gains the figure, and a mark where the ghost's run ended, until the player's own run restarts.
//
// It stands between the engine and the picture: every drawing call passes through, and before
// the frame is shown the ghost catches up with the game's frame and adds itself on top.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/engine.hpp"
#include "engine/platform.hpp"
#include "platform/headless/headless.hpp"
#include "record/input_script.hpp"
#include "runs/run_code.hpp"

namespace runs {

class Ghost final : public engine::Renderer {
 public:
  // How opaque the figure is drawn, out of 255, and the colour of the mark where it ended.
  static constexpr int kAlpha = 96;
  static constexpr engine::Colour kMarkColour = 0xC800A0;  // purple (red in the low byte)

  Ghost(const engine::GameData& data, const RunCode& run, engine::Renderer& inner);
  ~Ghost() override;
  // The game whose frames the ghost keeps pace with.
  void follow(const engine::Engine& game) { game_ = &game; }

  bool active() const override { return inner_.active(); }
  void begin_frame(int room_width, int room_height, engine::Colour background) override {
    inner_.begin_frame(room_width, room_height, background);
  }
  void draw_sprite(const engine::Sprite& sprite, float x, float y, float xscale, float yscale,
                   engine::Colour blend) override {
    inner_.draw_sprite(sprite, x, y, xscale, yscale, blend);
  }
  void fill_rectangle(float x1, float y1, float x2, float y2, engine::Colour colour) override {
    inner_.fill_rectangle(x1, y1, x2, y2, colour);
  }
  void draw_text(const engine::Font& font, double x, double y, engine::HAlign halign,
                 engine::Colour colour, std::string_view text) override {
    inner_.draw_text(font, x, y, halign, colour, text);
  }
  void end_frame() override;

 private:
  struct Figure {
    float x, y, xscale, yscale;
    engine::Colour blend;
  };
  // Plays the ghost's frames up to the game's; false once the ghost's run is over.
  void catch_up();
  std::optional<Figure> figure() const;

  engine::Renderer& inner_;
  const engine::Engine* game_ = nullptr;
  std::uint64_t frames_;  // the code's last frame
  platform::headless::Clock clock_;
  platform::headless::Audio audio_;
  platform::headless::Window window_;
  platform::headless::NullRenderer nothing_;
  app::ScriptInput keys_;
  std::unique_ptr<engine::Engine> engine_;
  engine::Sprite sprite_;  // the player's sprite, translucent
  bool over_ = false;
  std::optional<Figure> last_;      // the figure as the ghost's last frame left it
  std::optional<Figure> mark_;      // where the ghost's run last ended
  engine::InstanceId player_ = -1;  // the game's own figure: another one is another run
};

}  // namespace runs
