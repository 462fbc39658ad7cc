/*
 * Replays a stored run in a second engine and paints its player over the followed game's picture.
 * The constructor starts that engine from the code's seed, keys and window mode; until follow()
 * names a game, nothing advances. Each end_frame() then runs the ghost up to the game's frame
 * number, draws the mark and figure, and only then ends the frame of the wrapped renderer.
 */
#include "runs/ghost.hpp"

#include "content/names.hpp"
#include "game/objects.hpp"

namespace runs {

namespace {

const engine::Instance* player_of(const engine::Engine& e) {
  for (const engine::Instance* i : e.instances_of(content::obj_player))
    if (!i->destroyed)
      return i;
  return nullptr;
}

}  // namespace

Ghost::Ghost(const engine::GameData& data, const RunCode& run, engine::Renderer& inner)
    : inner_(inner), frames_(run.frames), audio_(clock_, data.sounds), keys_(run.events) {
  window_.set_fullscreen(run.fullscreen);
  engine::EngineOptions options;
  options.seeded = true;
  options.seed = run.seed;
  engine_ = std::make_unique<engine::Engine>(
      data, game::object_table(), engine::Platform{clock_, keys_, audio_, window_, nothing_},
      options);
  // `last_` is renewed after the test, so a frame with a change pending marks the figure as the
  // frame before left it.
  engine_->on_frame_end = [this](const engine::Engine& e) {
    // A run of the ghost's that ends leaves its mark where the figure was.
    if (e.change() != engine::Change::none && last_)
      mark_ = last_;
    last_ = figure();
  };
  engine_->start();
  // The figure's sprite, as the room placed it.
  const engine::Instance* p = player_of(*engine_);
  const int sprite = p != nullptr ? p->sprite : -1;
  if (sprite >= 0) {
    sprite_ = data.sprites[static_cast<std::size_t>(sprite)];
    // Every fourth byte from 3 on is a pixel's alpha: 255 becomes 96 and 128 becomes 48.
    for (std::size_t i = 3; i < sprite_.image.rgba.size(); i += 4)
      sprite_.image.rgba[i] = static_cast<std::uint8_t>(sprite_.image.rgba[i] * kAlpha / 255);
  }
}

Ghost::~Ghost() = default;

std::optional<Ghost::Figure> Ghost::figure() const {
  const engine::Instance* p = player_of(*engine_);
  if (p == nullptr)
    return std::nullopt;
  return Figure{p->x, p->y, p->image_xscale, p->image_yscale, p->rest().image_blend};
}

void Ghost::catch_up() {
  if (game_ == nullptr)
    return;
  while (!over_ && engine_->frame() < game_->frame()) {
    // The length is tested first, so the engine is not run past the code's last frame.
    if (engine_->frame() >= frames_ || !engine_->run_frame()) {
      over_ = true;
      if (last_)
        mark_ = last_;
    }
  }
  // The player's own run restarted (a new figure): the mark goes.
  const engine::Instance* own = player_of(*game_);
  const engine::InstanceId id = own != nullptr ? own->rest().id : -1;
  if (id != player_) {
    // The first figure to appear leaves the mark alone; a replaced or vanished one clears it.
    if (player_ != -1)
      mark_.reset();
    player_ = id;
  }
}

void Ghost::end_frame() {
  catch_up();
  if (mark_) {
    // A cross of two bars, 9 pixels wide.
    inner_.fill_rectangle(mark_->x - 4, mark_->y, mark_->x + 4, mark_->y, kMarkColour);
    inner_.fill_rectangle(mark_->x, mark_->y - 4, mark_->x, mark_->y + 4, kMarkColour);
  }
  if (!over_ && last_ && !sprite_.image.rgba.empty())
    inner_.draw_sprite(sprite_, last_->x, last_->y, last_->xscale, last_->yscale, last_->blend);
  inner_.end_frame();
}

}  // namespace runs
