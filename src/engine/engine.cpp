#include "engine/engine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "engine/api.hpp"

namespace engine {

#if !defined(__SSE2__) && !defined(_M_X64)
namespace {

// Rounds to a whole number, to nearest with ties to even, as nearbyint does in the default
// rounding mode, without the library call: adding 2^52 leaves no bits below the units, so the
// addition itself rounds. Needs IEEE doubles without fast-math, which the build guarantees.
double round_half_even(double v) {
  constexpr double k = 4503599627370496.0;  // 2^52
  if (v >= 0 && v < k)
    return (v + k) - k;
  if (v < 0 && v > -k)
    return (v - k) + k;
  return v;  // already whole, infinite or NaN
}

// Rounds a screen coordinate to a whole pixel, to nearest with ties to even. Beyond 4e18 every
// double is whole already, so the bounds can be tested before rounding.
std::int64_t to_pixel(double v) {
  if (!(v > -4e18))
    return static_cast<std::int64_t>(-4e18);  // NaN too
  if (v > 4e18)
    return static_cast<std::int64_t>(4e18);
  return static_cast<std::int64_t>(round_half_even(v));
}

}  // namespace
#endif

Engine::Engine(const GameData& data, const ObjectTable& table, Platform platform,
               EngineOptions options)
    : data_(data), table_(table), platform_(platform), options_(options) {
  const std::size_t n = table_.size();
  object_count_ = n;
  live_count_.assign(n, 0);
  by_object_.resize(n);
  collision_.assign(n * n, nullptr);
  collides_.assign(n * n, 0);
  collider_.assign(n, 0);
  alarm_events_.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ObjectEvents& ev = table_[i];
    const int obj = static_cast<int>(i);
    if (ev.step)
      step_objects_.push_back(obj);
    for (int a = 0; a < kAlarmCount; ++a) {
      if (ev.alarm[static_cast<std::size_t>(a)]) {
        alarm_objects_[static_cast<std::size_t>(a)].push_back(obj);
        alarm_events_[i] |= 1u << a;
      }
    }
    if (alarm_events_[i] != 0)
      alarm_holders_.push_back(obj);
    for (const auto& [key, handler] : ev.key_press)
      key_handlers_.push_back({key, obj, handler});
    for (const auto& [other, handler] : ev.collision) {
      if (other < 0 || static_cast<std::size_t>(other) >= n)
        throw std::invalid_argument("object table: " + ev.name + " collides with object " +
                                    std::to_string(other) + ", which does not exist");
      const auto j = static_cast<std::size_t>(other);
      collision_[i * n + j] = handler;
      collides_[i * n + j] = collides_[j * n + i] = 1;
      collider_[i] = collider_[j] = 1;
    }
  }
  std::vector<std::pair<int, int>> object_pairs;
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t q = p; q < n; ++q) {
      if (collides_[p * n + q])
        object_pairs.emplace_back(static_cast<int>(p), static_cast<int>(q));
    }
  }
  broad_phase_.set_object_pairs(std::move(object_pairs));
  for (const Sprite& s : data_.sprites) {
    masks_.push_back({static_cast<double>(s.mask.left - s.xorigin),
                      static_cast<double>(s.mask.top - s.yorigin),
                      static_cast<double>(s.mask.right - s.xorigin),
                      static_cast<double>(s.mask.bottom - s.yorigin)});
  }
  std::stable_sort(key_handlers_.begin(), key_handlers_.end(),
                   [](const KeyHandler& a, const KeyHandler& b) {
                     return a.key != b.key ? a.key < b.key : a.object < b.object;
                   });
  seed_source_.seed_with(options_.seeded ? options_.seed : entropy_seed());
  random_.seed_with(seed_source_.next_u64());
  room_ = data_.start_room;
}

void Engine::start() {
  if (started_)
    return;
  started_ = true;
  start_room();
}

void Engine::start_room() {
  room_width_ = room().width;
  room_height_ = room().height;
  instances_.clear();
  for (auto& list : by_object_)
    list.clear();
  any_destroyed_ = false;
  step_list_stale_ = colliders_stale_ = true;
  std::fill(live_count_.begin(), live_count_.end(), 0);
  begin_phase();
  for (const Layer& layer : room().layers) {
    for (const PlacedInstance& placed : layer.instances) {
      Instance& inst = create_instance(placed.object, placed.x, placed.y, layer.depth);
      inst.image_xscale = static_cast<float>(placed.image_xscale);
      inst.image_yscale = static_cast<float>(placed.image_yscale);
      const ObjectEvents& ev = table_[static_cast<std::size_t>(placed.object)];
      // Each placed instance runs PreCreate and Create before the next one is created.
      run_handler(ev.pre_create, inst, nullptr);
      if (!inst.destroyed)
        run_handler(ev.create, inst, nullptr);
    }
  }
}

Instance& Engine::create_instance(int object, double x, double y, double depth) {
  Instance& inst = instances_.emplace_back();
  inst.id = next_id_++;
  inst.object = object;
  const ObjectInfo& info = data_.objects[static_cast<std::size_t>(object)];
  inst.sprite = info.sprite;
  inst.visible = info.visible;
  inst.x = static_cast<float>(x);
  inst.y = static_cast<float>(y);
  inst.depth = depth;
  inst.born_phase = phase_serial_;
  by_object_[static_cast<std::size_t>(object)].push_back(&inst);
  ++live_count_[static_cast<std::size_t>(object)];
  step_list_stale_ = colliders_stale_ = true;
  return inst;
}

void Engine::run_handler(Handler h, Instance& self, Instance* other) {
  if (h == nullptr)
    return;
  Ctx ctx(*this, self, other);
  h(ctx);
}

bool Engine::dispatch_object(int object, Handler h) {
  const std::vector<Instance*>& list = by_object_[static_cast<std::size_t>(object)];
  // Index loop: a handler may create instances, which land at the end and sit this phase out.
  for (std::size_t i = 0; i < list.size(); ++i) {
    Instance& inst = *list[i];
    if (inst.destroyed || inst.born_phase == phase_serial_)
      continue;
    run_handler(h, inst, nullptr);
    if (stopping())
      return false;
  }
  return true;
}

bool Engine::run_frame() {
  if (ended_)
    return false;
  wait_for_frame();
  return run_frame_now();
}

void Engine::wait_for_frame() {
  if (ended_)
    return;
  if (Vsync* vsync = platform_.window.vsync())
    pacer_.wait(platform_.clock, *vsync, rate_);
  else
    pacer_.wait(platform_.clock, rate_);
}

bool Engine::run_frame_now() {
  if (ended_)
    return false;
  if (!started_)
    start();
  ++frame_;

  // 1. The frame has begun (paced by wait_for_frame or by the platform); a full-screen change
  // asked for in the previous frame takes effect here.
  if (fullscreen_request_ >= 0) {
    platform_.window.set_fullscreen(fullscreen_request_ == 1);
    fullscreen_request_ = -1;
  }

  // 2. Keyboard sampling.
  platform_.input.poll(frame_, keyboard_);
  keyboard_.sample();
  if (platform_.input.quit_requested())
    change_ = Change::end;

  // 3-12. The event phases; a room change ends the frame after the phase that asked for it.
  // (Begin Step, mouse, other and End Step events: no object of the game has them.)
  if (!stopping())
    alarm_phase();
  if (!stopping())
    key_press_phase();
  if (!stopping())
    step_phase();
  if (!stopping())
    motion_phase();
  if (!stopping())
    collision_phase();
  if (!stopping())
    draw_phase();

  if (on_frame_end)
    on_frame_end(*this);
  sounds_started_.clear();
  compact();

  switch (change_) {
    case Change::none:
      break;
    case Change::restart:
      change_ = Change::none;
      start_room();
      break;
    case Change::end:
      ended_ = true;
      break;
  }
  return !ended_;
}

void Engine::alarm_phase() {
  begin_phase();
  // The alarms that run: those of an event some live instance has counting. Until a handler runs
  // nothing else changes, so an alarm nobody has set is passed over; once one has run, it may have
  // set any alarm, and every later one is served.
  unsigned running = 0;
  for (int obj : alarm_holders_) {
    const unsigned events = alarm_events_[static_cast<std::size_t>(obj)];
    for (const Instance* inst : by_object_[static_cast<std::size_t>(obj)]) {
      if (inst->destroyed)
        continue;
      for (unsigned left = events & ~running; left != 0; left &= left - 1) {
        const int a = std::countr_zero(left);
        if (inst->alarm[static_cast<std::size_t>(a)] >= 0)
          running |= 1u << a;
      }
    }
  }
  if (running != 0)
    count_alarms(running);
}

void Engine::count_alarms(unsigned running) {
  bool handler_ran = false;
  for (int a = 0; a < kAlarmCount; ++a) {
    const auto ai = static_cast<std::size_t>(a);
    if (!handler_ran && (running >> a & 1u) == 0)
      continue;
    for (int obj : alarm_objects_[ai]) {
      const Handler h = table_[static_cast<std::size_t>(obj)].alarm[ai];
      const std::vector<Instance*>& list = by_object_[static_cast<std::size_t>(obj)];
      for (std::size_t i = 0; i < list.size(); ++i) {
        Instance& inst = *list[i];
        if (inst.destroyed || inst.born_phase == phase_serial_)
          continue;
        if (inst.alarm[ai] < 0)
          continue;
        --inst.alarm[ai];
        if (inst.alarm[ai] == 0) {
          handler_ran = true;
          run_handler(h, inst, nullptr);
          if (stopping())
            return;
        }
      }
    }
  }
}

void Engine::key_press_phase() {
  if (!keyboard_.any_pressed())
    return;
  begin_phase();
  for (const KeyHandler& kh : key_handlers_) {
    if (kh.key < 8 || !keyboard_.pressed(kh.key))
      continue;
    if (!dispatch_object(kh.object, kh.handler))
      return;
  }
}

void Engine::step_phase() {
  begin_phase();
  if (step_list_stale_) {
    step_list_stale_ = false;
    step_list_.clear();
    for (int obj : step_objects_) {
      const Handler h = table_[static_cast<std::size_t>(obj)].step;
      const std::vector<Instance*>& list = by_object_[static_cast<std::size_t>(obj)];
      // Until one is destroyed every instance in the lists is live: the instances themselves
      // are not read (in a big room, just after it starts, they are out of the caches).
      if (!any_destroyed_) {
        for (Instance* inst : list)
          step_list_.push_back({inst, h});
        continue;
      }
      for (Instance* inst : list) {
        if (!inst->destroyed)
          step_list_.push_back({inst, h});
      }
    }
  }
  // Instances created by a Step event are not in the list, and would sit the phase out anyway;
  // the list is made again at the next Step phase.
  if (step_list_.empty())
    return;
  Ctx ctx(*this, *step_list_.front().instance, nullptr);
  for (const StepEntry& entry : step_list_) {
    Instance& inst = *entry.instance;
    if (inst.destroyed)
      continue;
    ctx.rebind(inst);
    entry.handler(ctx);
    if (stopping())
      return;
  }
}

namespace {

// One instance's motion. Reals are doubles: the sum is taken in double and stored back in single
// precision.
inline void move(Instance& inst) {
#if defined(__SSE2__) || defined(_M_X64)
  // x and y side by side, the same conversions and sums as one at a time.
  static_assert(offsetof(Instance, y) == offsetof(Instance, x) + sizeof(float) &&
                offsetof(Instance, vspeed) == offsetof(Instance, hspeed) + sizeof(float));
  const __m128d at =
      _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.x))));
  const __m128d speed = _mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.hspeed))));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&inst.x),
                   _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(at, speed))));
#else
  inst.x = static_cast<float>(static_cast<double>(inst.x) + static_cast<double>(inst.hspeed));
  inst.y = static_cast<float>(static_cast<double>(inst.y) + static_cast<double>(inst.vspeed));
#endif
}

}  // namespace

void Engine::motion_phase() {
  begin_phase();
  boxes_made_ = false;
  if (colliders_stale_ || options_.all_pairs_collisions) {
    instances_.for_each([](Instance& inst) {
      if (!inst.destroyed)
        move(inst);
    });
    return;
  }
  // The colliders are those collected before: no instance has been created or destroyed since, so
  // each collider object's instances are its stretch of order_, all live. Their boxes are made
  // here, at the positions after the motion, while each instance is at hand: nothing runs between
  // this phase and the collision phase. Every instance moves on its own, so the order of the walk
  // changes nothing.
  boxes_made_ = true;
  // The buffers at hand: what the loop writes (instances, boxes, bytes) cannot move them.
  Instance* const* const order = order_.data();
  NarrowBox* const boxes = boxes_.data();
  unsigned char* const solid = solid_.data();
  const MaskEdges* const masks = masks_.data();
  int misfits = 0;
  for (std::size_t obj = 0; obj < object_count_; ++obj) {
    if (!collider_[obj]) {
      for (Instance* inst : by_object_[obj]) {
        if (!inst->destroyed)
          move(*inst);
      }
      continue;
    }
    for (std::size_t i = phase_begin_[obj], end = phase_begin_[obj + 1]; i < end; ++i) {
      Instance& inst = *order[i];
      move(inst);
      solid[i] = inst.sprite >= 0;
      if (inst.sprite >= 0)
        misfits |= narrow_box_at(masks[static_cast<std::size_t>(inst.sprite)], inst, boxes[i]);
    }
  }
  boxes_narrow_ = misfits == 0;
}

bool Engine::bounding_box(const Instance& inst, Box& box) const {
  if (inst.sprite < 0)
    return false;
  box = box_at(masks_[static_cast<std::size_t>(inst.sprite)], inst);
  return true;
}

DRIFTMARK_ALWAYS_INLINE Box Engine::box_at(const MaskEdges& m, const Instance& inst) {
#if defined(__SSE2__) || defined(_M_X64)
  // x and y side by side: the same products and sums as one at a time. An edge is held to
  // [-4e18, 4e18] (beyond it every double is whole already), NaN to -4e18 (maxpd gives its second
  // operand when the first is NaN), and rounded to a whole pixel by the processor's conversion:
  // to nearest, ties to even, as the rounding mode says, which nothing in the game changes.
  static_assert(offsetof(Instance, y) == offsetof(Instance, x) + sizeof(float) &&
                offsetof(Instance, image_yscale) ==
                    offsetof(Instance, image_xscale) + sizeof(float));
  const __m128d at =
      _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.x))));
  const __m128d scale = _mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.image_xscale))));
  const __m128d lo = _mm_set1_pd(-4e18), hi = _mm_set1_pd(4e18);
  __m128d near = _mm_add_pd(at, _mm_mul_pd(_mm_loadu_pd(&m.left), scale));  // left, top
  __m128d far = _mm_add_pd(at, _mm_mul_pd(_mm_loadu_pd(&m.right), scale));  // right, bottom
  near = _mm_min_pd(_mm_max_pd(near, lo), hi);
  far = _mm_min_pd(_mm_max_pd(far, lo), hi);
  // A negative scale mirrors the box. Rounding keeps the order, so the edges can be ordered
  // before they are rounded.
  const __m128d first = _mm_min_pd(near, far), last = _mm_max_pd(near, far);
  return {_mm_cvtsd_si64(first), _mm_cvtsd_si64(_mm_unpackhi_pd(first, first)),
          _mm_cvtsd_si64(last), _mm_cvtsd_si64(_mm_unpackhi_pd(last, last))};
#else
  const double x = inst.x, y = inst.y;
  const double sx = inst.image_xscale, sy = inst.image_yscale;
  std::int64_t l = to_pixel(x + m.left * sx);
  std::int64_t r = to_pixel(x + m.right * sx);
  std::int64_t t = to_pixel(y + m.top * sy);
  std::int64_t b = to_pixel(y + m.bottom * sy);
  if (l > r)
    std::swap(l, r);  // a negative scale mirrors the box
  if (t > b)
    std::swap(t, b);
  return {l, t, r, b};
#endif
}

DRIFTMARK_ALWAYS_INLINE int Engine::narrow_box_at(const MaskEdges& m, const Instance& inst,
                                                  NarrowBox& box) {
#if defined(__SSE2__) || defined(_M_X64)
  // The products and sums of box_at. A box with a NaN edge, or one that 32 bits do not hold, is
  // not made here: the edges are ordered so that a NaN on either side stays (minpd gives its
  // second operand when one is NaN, and maxpd too), and the conversion turns a NaN or an edge out
  // of range into INT32_MIN, which is taken as "not narrow" whether it came from one or not.
  // Otherwise the edges are those of box_at: the same rounding, and clamping changes nothing.
  const __m128d at =
      _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.x))));
  const __m128d scale = _mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.image_xscale))));
  const __m128d near = _mm_add_pd(at, _mm_mul_pd(_mm_loadu_pd(&m.left), scale));  // left, top
  const __m128d far = _mm_add_pd(at, _mm_mul_pd(_mm_loadu_pd(&m.right), scale));  // right, bottom
  const __m128d first = _mm_min_pd(near, far);  // far where either is NaN
  const __m128d last = _mm_max_pd(far, near);   // near where either is NaN
  const __m128i edges = _mm_unpacklo_epi64(_mm_cvtpd_epi32(first), _mm_cvtpd_epi32(last));
  static_assert(sizeof(NarrowBox) == sizeof(__m128i));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&box), edges);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(edges, _mm_set1_epi32(INT32_MIN)));
#else
  const Box wide = box_at(m, inst);
  auto fits = [](std::int64_t v) { return v > INT32_MIN && v <= INT32_MAX; };
  box = {static_cast<std::int32_t>(wide.left), static_cast<std::int32_t>(wide.top),
         static_cast<std::int32_t>(wide.right), static_cast<std::int32_t>(wide.bottom)};
  return fits(wide.left) && fits(wide.top) && fits(wide.right) && fits(wide.bottom) ? 0 : 1;
#endif
}

// The pairs are taken in dispatch order, among the instances live when the phase begins; only
// objects that collide with something take part.
void Engine::collect_colliders() {
  order_.clear();
  phase_begin_.resize(object_count_ + 1);
  for (std::size_t obj = 0; obj < object_count_; ++obj) {
    phase_begin_[obj] = order_.size();
    if (!collider_[obj])
      continue;
    if (!any_destroyed_) {  // every instance in the list is live
      order_.insert(order_.end(), by_object_[obj].begin(), by_object_[obj].end());
      continue;
    }
    for (Instance* inst : by_object_[obj]) {
      if (!inst->destroyed)
        order_.push_back(inst);
    }
  }
  phase_begin_[object_count_] = order_.size();
  boxes_.resize(order_.size());
  solid_.resize(order_.size());
}

// The colliders and their boxes, at the positions after the motion. The list of colliders is kept
// while no instance is created or destroyed; while it is, the motion phase has made the boxes.
void Engine::refresh_colliders() {
  if (boxes_made_ && !colliders_stale_ && !options_.all_pairs_collisions)
    return;
  colliders_stale_ = false;
  collect_colliders();
  bool narrow = !options_.all_pairs_collisions;  // the reference keeps to the wide boxes
  for (std::size_t i = 0; narrow && i < order_.size(); ++i) {
    const Instance& inst = *order_[i];
    solid_[i] = inst.sprite >= 0;
    if (inst.sprite >= 0)
      narrow = narrow_box_at(masks_[static_cast<std::size_t>(inst.sprite)], inst, boxes_[i]) == 0;
  }
  boxes_narrow_ = narrow;
}

void Engine::collision_phase() {
  begin_phase();
  refresh_colliders();
  const std::vector<Instance*>& order = order_;
  if (boxes_narrow_) {
    broad_phase_.find(PhaseInstances<NarrowBox>{boxes_, solid_, phase_begin_}, touching_);
  } else {
    // Some box needs more than 32 bits (or has a NaN edge): this phase takes every box whole.
    wide_boxes_.resize(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const Instance& inst = *order_[i];
      solid_[i] = inst.sprite >= 0;
      if (inst.sprite >= 0)
        wide_boxes_[i] = box_at(masks_[static_cast<std::size_t>(inst.sprite)], inst);
    }
    const PhaseInstances<Box> in{wide_boxes_, solid_, phase_begin_};
    if (options_.all_pairs_collisions)
      broad_phase_.find_all_pairs(in, touching_);
    else
      broad_phase_.find(in, touching_);
  }

  const std::size_t n = object_count_;
  for (const TouchingPair& pair : touching_) {
    Instance& a = *order[pair.first];
    Instance& b = *order[pair.second];
    const auto oa = static_cast<std::size_t>(a.object), ob = static_cast<std::size_t>(b.object);
    // One touching pair: each side with an event for the other's object runs it.
    if (!a.destroyed && !b.destroyed)
      run_handler(collision_[oa * n + ob], a, &b);
    if (stopping())
      return;
    if (!a.destroyed && !b.destroyed)
      run_handler(collision_[ob * n + oa], b, &a);
    if (stopping())
      return;
  }
}

void Engine::draw_phase() {
  Renderer& r = platform_.renderer;
  if (!r.active())
    return;
  begin_phase();
  const Room& rm = room();
  Colour background = 0xC0C0C0;
  for (const Layer& layer : rm.layers) {
    if (layer.colour)
      background = *layer.colour;
  }
  r.begin_frame(rm.width, rm.height, background);
  std::vector<Instance*>& order = draw_order_;
  order.clear();
  instances_.for_each([&order](Instance& inst) {
    if (!inst.destroyed)
      order.push_back(&inst);
  });
  // Back to front: larger depth first; equal depths in creation order.
  std::stable_sort(order.begin(), order.end(),
                   [](const Instance* a, const Instance* b) { return a->depth > b->depth; });
  for (Instance* inst : order) {
    if (inst->destroyed || !inst->visible)
      continue;
    const ObjectEvents& ev = table_[static_cast<std::size_t>(inst->object)];
    if (ev.draw) {
      run_handler(ev.draw, *inst, nullptr);
    } else if (inst->sprite >= 0) {
      r.draw_sprite(data_.sprites[static_cast<std::size_t>(inst->sprite)], inst->x, inst->y,
                    inst->image_xscale, inst->image_yscale, inst->image_blend);
    }
  }
  r.end_frame();
}

void Engine::compact() {
  if (!any_destroyed_)
    return;
  any_destroyed_ = false;
  step_list_stale_ = colliders_stale_ = true;
  instances_.erase_destroyed();
  // Erasing moved instances within the store: the lists point afresh.
  for (auto& list : by_object_)
    list.clear();
  instances_.for_each([this](Instance& inst) {
    by_object_[static_cast<std::size_t>(inst.object)].push_back(&inst);
  });
}

std::vector<const Instance*> Engine::live_instances() const {
  std::vector<const Instance*> live;
  for (const auto& list : by_object_) {
    for (const Instance* inst : list) {
      if (!inst->destroyed)
        live.push_back(inst);
    }
  }
  return live;
}

void Engine::request_restart() {
  if (change_ == Change::none)
    change_ = Change::restart;
}

void Engine::request_end() {
  change_ = Change::end;
}

}  // namespace engine
