// The motion and collision phases: each instance moves, the colliders' boxes are made as they
// move, and the touching pairs run their Collision events.
#include "engine/engine.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// An edge that rounds to a whole pixel strictly above INT32_MIN, and one that rounds to at most
// INT32_MAX: the range of a narrow box (ties go to even: -2147483647.5 rounds to INT32_MIN,
// 2147483647.5 beyond INT32_MAX). NaN is neither.
bool above_narrow(double v) {
  return v > -2147483647.5;
}
bool below_narrow(double v) {
  return v < 2147483647.5;
}

// Such an edge rounded to a whole pixel, to nearest with ties to even, without a conversion
// instruction: 1.5 * 2^52 added to a double of magnitude below 2^51 leaves a sum whose units are
// the mantissa's last bit, so the addition itself rounds, and the mantissa's low 32 bits are the
// whole number in two's complement (2^51, the rest of it, is a multiple of 2^32). WebAssembly's
// own conversions test for a trap at every call.
std::int32_t narrow_pixel(double v) {
  constexpr double k = 6755399441055744.0;  // 1.5 * 2^52
  const double sum = v + k;
  std::uint64_t bits;  // std::bit_cast, which emscripten's C++ library does not have
  std::memcpy(&bits, &sum, sizeof bits);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

}  // namespace
#endif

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

#if defined(__SSE2__) || defined(_M_X64)
// The four edges of a narrow box (left, top, right, bottom), from the mask's edges in that order
// and the instance's position and scale: see Engine::narrow_box_at.
DRIFTMARK_ALWAYS_INLINE __m128i narrow_edges(const double* mask, const Instance& inst) {
  const __m128d at =
      _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.x))));
  const __m128d scale = _mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&inst.image_xscale))));
  const __m128d near = _mm_add_pd(at, _mm_mul_pd(_mm_loadu_pd(mask), scale));     // left, top
  const __m128d far = _mm_add_pd(at, _mm_mul_pd(_mm_loadu_pd(mask + 2), scale));  // right, bottom
  const __m128d first = _mm_min_pd(near, far);  // far where either is NaN
  const __m128d last = _mm_max_pd(far, near);   // near where either is NaN
  return _mm_unpacklo_epi64(_mm_cvtpd_epi32(first), _mm_cvtpd_epi32(last));
}

// Moves each collider and hands its box's narrow edges, at the position after the motion, to
// made(i, edges), or calls none(i) for one without a sprite.
template <class Mask, class Made, class None>
DRIFTMARK_ALWAYS_INLINE void move_colliders(Instance* const* order, std::size_t end,
                                            const Mask* masks, Made made, None none) {
  for (std::size_t i = 0; i < end; ++i) {
    Instance& inst = *order[i];
    move(inst);
    const int sprite = inst.sprite;
    if (sprite >= 0)
      made(i, narrow_edges(&masks[static_cast<std::size_t>(sprite)].left, inst));
    else
      none(i);
  }
}
#endif

}  // namespace

void Engine::motion_phase() {
  boxes_made_ = false;
  if (options_.all_pairs_collisions) {
    instances_.for_each([](Instance& inst) {
      if (!inst.destroyed)
        move(inst);
    });
    return;
  }
  // The colliders of the collision phase are the instances live now (no handler runs between the
  // two phases): collected here when the set has changed, so that the instances are walked once,
  // not once to move them and again for their boxes (in a big room just built, from memory).
  if (colliders_stale_) {
    colliders_stale_ = false;
    collect_colliders();
  }
  // order_ holds every collider, all live, and movers_ every other live instance. The colliders'
  // boxes are made here, at the positions after the motion, while each instance is at hand:
  // nothing runs between this phase and the collision phase. Every instance moves on its own, so
  // the order of the walk changes nothing.
  boxes_made_ = true;
  for (Instance* inst : movers_)
    move(*inst);
  boxes_small_ = false;
  // The buffers at hand: what the loop writes (instances, boxes, bytes) cannot move them.
  // (Narrow boxes need no flags of which instances have a sprite: see kNoNarrowBox.)
  Instance* const* const order = order_.data();
  NarrowBox* const boxes = boxes_.data();
  const MaskEdges* const masks = masks_.data();
#if defined(__SSE2__) || defined(_M_X64)
  if (order_.size() >= kManyForSmallBoxes) {
    move_with_small_boxes();
    return;
  }
  // The edges at INT32_MIN (see narrow_box_at) gathered over the walk and counted once after it.
  const __m128i misfit = _mm_set1_epi32(INT32_MIN);
  __m128i misfits = _mm_setzero_si128();
  move_colliders(
      order, order_.size(), masks,
      [&](std::size_t i, __m128i edges) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&boxes[i]), edges);
        misfits = _mm_or_si128(misfits, _mm_cmpeq_epi32(edges, misfit));
      },
      [&](std::size_t i) { boxes[i] = kNoNarrowBox; });
  boxes_narrow_ = _mm_movemask_epi8(misfits) == 0;
#else
  int misfits = 0;
  for (std::size_t i = 0, end = order_.size(); i < end; ++i) {
    Instance& inst = *order[i];
    move(inst);
    if (inst.sprite >= 0)
      misfits |= narrow_box_at(masks[static_cast<std::size_t>(inst.sprite)], inst, boxes[i]);
    else
      boxes[i] = kNoNarrowBox;
  }
  boxes_narrow_ = misfits == 0;
#endif
}

#if defined(__SSE2__) || defined(_M_X64)
// The colliders' motion and their boxes in 16 bits, for a room of many: the 32-bit edges packed
// with saturation, their least and greatest kept over the walk and tested once after it. An edge
// at either end of 16 bits (where any edge beyond them lands, and INT32_MIN, see narrow_box_at)
// leaves the boxes to the collision phase, in 32 bits or whole (a rare room).
[[gnu::noinline]] void Engine::move_with_small_boxes() {
  Instance* const* const order = order_.data();
  SmallBox* const boxes = small_boxes_.data();
  const MaskEdges* const masks = masks_.data();
  __m128i least = _mm_set1_epi16(INT16_MAX), greatest = _mm_set1_epi16(INT16_MIN);
  move_colliders(
      order, order_.size(), masks,
      [&](std::size_t i, __m128i edges) {
        const __m128i packed = _mm_packs_epi32(edges, edges);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&boxes[i]), packed);
        least = _mm_min_epi16(least, packed);
        greatest = _mm_max_epi16(greatest, packed);
      },
      [&](std::size_t i) { boxes[i] = kNoSmallBox; });
  const __m128i at_ends = _mm_or_si128(_mm_cmpeq_epi16(least, _mm_set1_epi16(INT16_MIN)),
                                       _mm_cmpeq_epi16(greatest, _mm_set1_epi16(INT16_MAX)));
  boxes_small_ = _mm_movemask_epi8(at_ends) == 0;
  boxes_made_ = boxes_small_;
}
#endif

// The pairs among small boxes, out of line: only a big room has them.
[[gnu::noinline]] void Engine::find_small_pairs() {
  broad_phase_.find(PhaseInstances<SmallBox>{small_boxes_, nullptr, phase_begin_}, touching_);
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
  static_assert(offsetof(MaskEdges, right) == 2 * sizeof(double) &&
                offsetof(MaskEdges, top) == sizeof(double));
  const __m128i edges = narrow_edges(&m.left, inst);
  static_assert(sizeof(NarrowBox) == sizeof(__m128i));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&box), edges);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(edges, _mm_set1_epi32(INT32_MIN)));
#else
  // The edges of box_at where they fit: rounding keeps the order, so they are ordered first,
  // and then only the first edge of each side can be too low, the second too high. A NaN is not
  // swapped, and fails its own test wherever it is.
  const double x = inst.x, y = inst.y;
  const double sx = inst.image_xscale, sy = inst.image_yscale;
  double l = x + m.left * sx, r = x + m.right * sx;
  double t = y + m.top * sy, b = y + m.bottom * sy;
  if (l > r)
    std::swap(l, r);  // a negative scale mirrors the box
  if (t > b)
    std::swap(t, b);
  if (!(above_narrow(l) && below_narrow(r) && above_narrow(t) && below_narrow(b)))
    return 1;
  box = {narrow_pixel(l), narrow_pixel(t), narrow_pixel(r), narrow_pixel(b)};
  return 0;
#endif
}

// The pairs are taken in dispatch order, among the instances live when the phase begins; only
// objects that collide with something take part.
void Engine::collect_colliders() {
  order_.clear();
  movers_.clear();
  phase_begin_.resize(object_count_ + 1);
  for (std::size_t obj = 0; obj < object_count_; ++obj) {
    phase_begin_[obj] = order_.size();
    if (!collider_[obj]) {
      for (Instance* inst : by_object_[obj]) {
        if (!inst->destroyed)
          movers_.push_back(inst);
      }
      continue;
    }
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
  small_boxes_.resize(order_.size());
  solid_.resize(order_.size());
}

// The colliders and their boxes, at the positions after the motion. The list of colliders is kept
// while no instance is created or destroyed; while it is, the motion phase has made the boxes.
void Engine::refresh_colliders() {
  if (boxes_made_ && !colliders_stale_ && !options_.all_pairs_collisions)
    return;
  colliders_stale_ = false;
  boxes_small_ = false;
  collect_colliders();
  bool narrow = !options_.all_pairs_collisions;  // the reference keeps to the wide boxes
  for (std::size_t i = 0; narrow && i < order_.size(); ++i) {
    const Instance& inst = *order_[i];
    if (inst.sprite >= 0)
      narrow = narrow_box_at(masks_[static_cast<std::size_t>(inst.sprite)], inst, boxes_[i]) == 0;
    else
      boxes_[i] = kNoNarrowBox;
  }
  boxes_narrow_ = narrow;
}

void Engine::collision_phase() {
  refresh_colliders();
  const std::vector<Instance*>& order = order_;
  if (boxes_small_) {
    find_small_pairs();
  } else if (boxes_narrow_) {
    broad_phase_.find(PhaseInstances<NarrowBox>{boxes_, nullptr, phase_begin_}, touching_);
  } else {
    // Some box needs more than 32 bits (or has a NaN edge): this phase takes every box whole,
    // with the flags of which count.
    wide_boxes_.resize(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const Instance& inst = *order_[i];
      solid_[i] = inst.sprite >= 0;
      if (inst.sprite >= 0)
        wide_boxes_[i] = box_at(masks_[static_cast<std::size_t>(inst.sprite)], inst);
    }
    const PhaseInstances<Box> in{wide_boxes_, solid_.data(), phase_begin_};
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

}  // namespace engine
