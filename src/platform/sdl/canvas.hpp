#pragma once
// The picture: each frame's drawing is kept as a list and drawn into a room-sized image, either a
// target texture of the window's renderer or a surface of SDL's software renderer (which needs
// no video driver). Reading back from that image gives the same pixels on every driver, in a
// window of any size and in full screen.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/platform.hpp"
#include "engine/resources.hpp"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace platform::sdl {

// Whole pixels whose centres lie in [a, b): the columns (or rows) a shape from a to b covers.
struct Span {
  std::int64_t first = 0;
  std::int64_t end = 0;  // one past the last
};
Span pixel_span(double a, double b);

class Canvas final : public engine::Renderer {
 public:
  // A software renderer drawing into a surface of the room's size; no window, no video driver.
  static std::unique_ptr<Canvas> offscreen(int width, int height, std::string& error);
  // Draws into a room-sized target texture of the window's renderer and shows that scaled.
  static std::unique_ptr<Canvas> for_window(SDL_Window* window, SDL_Renderer* renderer, int width,
                                            int height, std::string& error);
  ~Canvas() override;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool active() const override { return true; }
  void begin_frame(int room_width, int room_height, engine::Colour background) override;
  void draw_sprite(const engine::Sprite& sprite, float x, float y, float xscale, float yscale,
                   engine::Colour blend) override;
  void fill_rectangle(float x1, float y1, float x2, float y2, engine::Colour colour) override;
  void draw_text(const engine::Font& font, double x, double y, engine::HAlign halign,
                 engine::Colour colour, std::string_view text) override;
  void end_frame() override;

  // Shows the last frame in the window again (exposed, resized, full-screen switch).
  void show_again();
  // The target texture was lost: make it again and draw the last frame into it.
  void targets_lost();
  // Every texture was lost.
  void device_lost();

  bool has_frame() const { return drawn_; }
  // The last frame drawn, at the room's size.
  bool read_pixels(engine::Image& out, std::string& error);

 private:
  struct Command {
    enum class Kind { sprite, rectangle, text } kind = Kind::sprite;
    const engine::Image* image = nullptr;  // sprite or font
    const engine::Sprite* sprite = nullptr;
    const engine::Font* font = nullptr;
    double a = 0, b = 0, c = 0,
           d = 0;  // sprite: x, y, xscale, yscale; rectangle: corners; text: x, y
    engine::HAlign halign = engine::HAlign::left;
    engine::Colour colour = 0;
    std::string text;
  };
  struct Frame {
    int width = 0;
    int height = 0;
    engine::Colour background = 0;
    std::vector<Command> commands;
  };

  Canvas(SDL_Window* window, SDL_Renderer* renderer, SDL_Surface* surface);
  bool make_target(int width, int height, std::string& error);
  SDL_Texture* texture_of(const engine::Image& image);
  void drop_textures();
  void render(const Frame& frame);
  void render_sprite(const Command& c);
  void render_text(const Command& c);
  void present();

  SDL_Window* window_;      // null offscreen
  SDL_Renderer* renderer_;  // owned offscreen only
  SDL_Surface* surface_;    // offscreen only
  SDL_Texture* target_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::unordered_map<const engine::Image*, SDL_Texture*> textures_;
  Frame building_;
  Frame last_;
  bool drawn_ = false;
};

}  // namespace platform::sdl
