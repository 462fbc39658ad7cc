#pragma once
// The picture: each frame's drawing is kept as a list and drawn into a room-sized image, either a
// target texture of the window's renderer or a surface of SDL's software renderer (which needs
// no video driver). Reading back from that image gives the same pixels on every driver, in a
// window of any size and in full screen.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/platform.hpp"
#include "engine/resources.hpp"

struct SDL_Rect;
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

// The pixels a sprite drawn at (x, y) with these scales covers, and whether a negative scale
// mirrors it.
struct SpritePlace {
  Span xs, ys;
  bool mirrored_x = false, mirrored_y = false;
};
SpritePlace place_sprite(const engine::Sprite& s, double x, double y, double xscale, double yscale);

// A window is drawn into only while it has no more pixels than the whole desktop (every screen
// together), or than a full-HD screen where the desktop is smaller: what a frame costs to draw and
// show stays within what the screens can show.
inline constexpr std::int64_t kMinShownPixels = 1920 * 1080;
std::int64_t max_shown_pixels();

// Whether the renderer draws a frame straight into the window at a whole scale with the pixels of
// the room-sized target stretched to that scale.
bool draws_straight(SDL_Renderer* renderer);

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
  // The same, or the window's black picture before the first frame, for pacing by the display:
  // false when nothing was presented (a minimised window).
  bool present_again();
  // Adds each present's start and return (steady-clock nanoseconds, the Clock's time) to `log`.
  void log_presents(std::vector<engine::Present>* log) { present_log_ = log; }
  // The target texture was lost: make it again and draw the last frame into it.
  void targets_lost();
  // Every texture was lost.
  void device_lost();

  // The last frame drawn, at the room's size.
  bool read_pixels(engine::Image& out, std::string& error);
  // The window's picture as the last frame shows it, read back before it is presented (for the
  // tests that compare it with read_pixels stretched).
  bool read_shown_pixels(engine::Image& out, std::string& error);

 private:
  // One drawing call of the frame, kept so the frame can be drawn again (a lost target, a window
  // shown again). Coordinates as the engine passed them, held as doubles for the sums below.
  struct SpriteCommand {
    const engine::Sprite* sprite;
    double x, y, xscale, yscale;
    engine::Colour blend;
  };
  struct RectangleCommand {
    double x1, y1, x2, y2;
    engine::Colour colour;
  };
  struct TextCommand {
    const engine::Font* font;
    double x, y;
    engine::HAlign halign;
    engine::Colour colour;
    std::string text;
  };
  using Command = std::variant<SpriteCommand, RectangleCommand, TextCommand>;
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
  // The target (or surface) of the frame's size; false when it cannot be made.
  bool fit(const Frame& frame);
  // The frame into the target (or surface), at the room's size.
  void render(const Frame& frame);
  // The frame straight into the window of out_w x out_h pixels, centred, each of the room's
  // pixels a square of scale x scale, with black bars around it.
  void render_shown(const Frame& frame, int out_w, int out_h, int scale);
  void draw_commands(const Frame& frame);
  // A rectangle of the room's pixels where the renderer draws it.
  SDL_Rect shown(const SDL_Rect& r) const;
  void render_one(const SpriteCommand& c);
  void render_one(const RectangleCommand& c);
  void render_one(const TextCommand& c);
  // Copies `src` of the texture (made from `image`) to `dst`, scaled, mirrored by `flip` and tinted
  // by `mod`; only the part inside the room reaches the renderer.
  void copy(SDL_Texture* t, const engine::Image& image, const SDL_Rect& src, const SDL_Rect& dst,
            int flip, engine::Colour mod);
  // The next texture of the frame for a part of at least width x height, in ARGB8888 when
  // mirrored and RGBA otherwise; null when it cannot be made.
  SDL_Texture* part_texture(bool mirrored, int width, int height);
  // Holds the window's size still for the drawing in its scope (window_hold.hpp), where the
  // window needs it; of nested ones, the outermost holds.
  class Held;
  // Shows the picture; false when nothing was shown.
  bool present();
  // Draws the picture into the window, not yet presented; false when there is nothing to show.
  bool show();
  bool present_now();
  // The window has more pixels than are drawn (max_shown_pixels), by SDL's count or, while held,
  // by the X server's.
  bool too_large() const;

  SDL_Window* window_;      // null offscreen
  SDL_Renderer* renderer_;  // owned offscreen only
  SDL_Surface* surface_;    // offscreen only
  SDL_Texture* target_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  // Textures by image, each with the pixels it was made from: an image that changed, or another
  // image at the same address, gets a new texture.
  struct CachedTexture {
    SDL_Texture* texture;
    int width, height;
    std::vector<std::uint8_t> rgba;
  };
  std::unordered_map<const engine::Image*, CachedTexture> textures_;
  // The room's part of a copy across its edge: which source column and row each pixel takes, the
  // pixels, and textures to copy them from, plain and mirrored (grown as needed, kept from frame
  // to frame). Each such copy of a frame takes a texture of its own, up to kPartTextures of a kind:
  // writing into a texture the frame has already drawn from makes a driver that draws on the CPU
  // (llvmpipe) rasterise everything drawn so far first, a second pass over the whole picture.
  struct PartTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };
  static constexpr std::size_t kPartTextures = 8;
  std::vector<int> columns_, rows_;
  std::vector<std::uint8_t> part_;
  std::vector<PartTexture> part_textures_[2];
  std::size_t parts_used_[2] = {0, 0};  // by the frame being drawn
  Frame building_;
  Frame last_;
  bool drawn_ = false;
  bool stale_ = false;             // the last frame was not drawn: the window was too large
  bool hold_ = false;              // drawing into the window holds the X server (window_hold.hpp)
  bool straight_ = false;          // frames are drawn straight into the window (draws_straight)
  int shown_x_ = 0, shown_y_ = 0;  // where render_shown puts the room's pixel (0, 0)
  int scale_ = 1;                  // and how large each is
  int held_ = 0;                   // depth of Held scopes
  std::int64_t held_pixels_ = -1;  // the window's pixels in the X server, while held
  std::vector<engine::Present>* present_log_ = nullptr;
};

}  // namespace platform::sdl
