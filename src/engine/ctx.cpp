// The operations the game's handlers call (api.hpp), each on the engine's state. Every input is a
// real from the game and is checked before it is used as an index, a count or a colour.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/api.hpp"
#include "engine/engine.hpp"

namespace engine {

namespace {
// The whole part below v (floor), for the range an index can take.
int to_index(double v) {
  // Written as a negated range test so that NaN, which fails every comparison, also gives -1; it
  // also keeps the cast below within an int.
  if (!(v >= -1e9 && v <= 1e9))
    return -1;
  const int t = static_cast<int>(v);  // toward zero
  // The cast turns -0.5 into 0, which is above -0.5, so the result is -1 and callers reject it
  // instead of taking index 0; 2.7 gives 2.
  return static_cast<double>(t) > v ? t - 1 : t;
}
}  // namespace

Globals& Ctx::global() {
  return engine_.globals_;
}
double Ctx::room_width() const {
  return engine_.room_width_;
}
double Ctx::room_height() const {
  return engine_.room_height_;
}
void Ctx::room_restart() {
  // Only records the request: the calling handler runs on to its end, and the room is rebuilt at
  // the end of the frame.
  engine_.request_restart();
}
void Ctx::game_end() {
  engine_.request_end();
}

double Ctx::instance_number(double object) const {
  const int obj = to_index(object);
  if (obj < 0 || obj >= static_cast<int>(engine_.live_count_.size()))
    return 0;
  return engine_.live_count_[static_cast<std::size_t>(obj)];
}

// PreCreate and Create run inside this call, before the caller's handler goes on. An unknown
// object gives -1.
double Ctx::instance_create_depth(double x, double y, double depth, double object) {
  const int obj = to_index(object);
  if (obj < 0 || obj >= static_cast<int>(engine_.table_.size()))
    return -1;
  Instance& inst = engine_.create_instance(obj, x, y, depth);
  const ObjectEvents& ev = engine_.table_[static_cast<std::size_t>(obj)];
  engine_.run_handler(ev.pre_create, inst, nullptr);
  // PreCreate may already have destroyed the instance; its id is returned all the same.
  if (!inst.destroyed)
    engine_.run_handler(ev.create, inst, nullptr);
  return static_cast<double>(inst.rest().id);
}

void Ctx::instance_destroy() {
  // A second call in the same frame would otherwise lower the live count twice.
  if (self_->destroyed)
    return;
  // Only marked here: the phases still hold pointers to the instance and skip it by this flag
  // until compact() erases it at the end of the frame.
  self_->destroyed = true;
  engine_.any_destroyed_ = true;
  engine_.step_list_stale_ = engine_.colliders_stale_ = true;
  --engine_.live_count_[static_cast<std::size_t>(self_->object)];
}

double Ctx::keyboard_check(double key) const {
  return engine_.keyboard_.held(to_index(key)) ? 1 : 0;
}

double Ctx::random(double n) {
  return engine_.random_.next_real(n);
}

double Ctx::randomize() {
  const std::uint64_t seed = engine_.seed_source_.next_u64();
  engine_.random_.seed_with(seed);
  // The top 53 bits of the seed, as many as a double holds exactly.
  return static_cast<double>(seed >> 11);
}

void Ctx::game_set_speed(double value, double type) {
  if (real_eq(type, 0)) {
    engine_.set_speed(value);  // frames per second
  } else if (value > 0) {
    // For example, 20000 microseconds give 50 frames per second; zero, negative and NaN values
    // leave the speed unchanged.
    engine_.set_speed(1e6 / value);  // microseconds per frame
  }
}

double Ctx::audio_is_playing(double sound) const {
  const int s = to_index(sound);
  if (s < 0 || s >= static_cast<int>(engine_.data_.sounds.size()))
    return 0;
  return engine_.platform_.audio.is_playing(s) ? 1 : 0;
}

double Ctx::audio_play_sound(double sound, double priority, double loop) {
  const int s = to_index(sound);
  if (s < 0 || s >= static_cast<int>(engine_.data_.sounds.size()))
    return -1;
  engine_.platform_.audio.play(s, priority, is_true(loop));
  // Kept for on_frame_end, after which the frame clears the list.
  engine_.sounds_started_.push_back(s);
  return s;
}

double Ctx::window_get_fullscreen() const {
  return engine_.platform_.window.fullscreen() ? 1 : 0;
}

void Ctx::window_set_fullscreen(double full) {
  // Applied at the start of the next frame, so window_get_fullscreen reports the old state until
  // then; the last request wins.
  engine_.fullscreen_request_ = is_true(full) ? 1 : 0;
}

void Ctx::draw_set_colour(double colour) {
  // A real outside what an integer holds (NaN, infinities, huge values) has no colour: black.
  if (!(colour > -9e18 && colour < 9e18))
    colour = 0;
  // Keeps the low 24 bits: -1 becomes white, 0x1000000 black.
  engine_.draw_colour_ = static_cast<Colour>(static_cast<std::int64_t>(colour) & 0xFFFFFF);
}

void Ctx::draw_set_halign(double halign) {
  const int h = to_index(halign);
  engine_.draw_halign_ = h == fa_center  ? HAlign::center
                         : h == fa_right ? HAlign::right
                                         : HAlign::left;
}

void Ctx::draw_set_font(double font) {
  // Stored unchecked; draw_text falls back to font 0 when the index is out of range.
  engine_.draw_font_ = to_index(font);
}

void Ctx::draw_rectangle(double x1, double y1, double x2, double y2, double outline) {
  Renderer& r = engine_.platform_.renderer;
  float l = static_cast<float>(x1), t = static_cast<float>(y1);
  float rt = static_cast<float>(x2), b = static_cast<float>(y2);
  if (l > rt)
    std::swap(l, rt);
  if (t > b)
    std::swap(t, b);
  const Colour c = engine_.draw_colour_;
  if (!is_true(outline)) {
    r.fill_rectangle(l, t, rt, b, c);
    return;
  }
  // The outline is four fills, each with two equal edges: top, bottom, left, right.
  r.fill_rectangle(l, t, rt, t, c);
  r.fill_rectangle(l, b, rt, b, c);
  r.fill_rectangle(l, t, l, b, c);
  r.fill_rectangle(rt, t, rt, b, c);
}

void Ctx::draw_text(double x, double y, const std::string& text) {
  const auto& fonts = engine_.data_.fonts;
  if (fonts.empty())
    return;
  int f = engine_.draw_font_;
  if (f < 0 || f >= static_cast<int>(fonts.size()))
    f = 0;
  engine_.platform_.renderer.draw_text(fonts[static_cast<std::size_t>(f)], x, y,
                                       engine_.draw_halign_, engine_.draw_colour_, text);
}

}  // namespace engine
