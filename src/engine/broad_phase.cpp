#include "engine/broad_phase.hpp"

#include <algorithm>
#include <type_traits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace engine {

namespace {
// Below this many instances on the smaller side of a pair of objects, testing each of them
// against every instance of the other side is cheaper than sorting both: the shipped room has
// one player against its lines.
constexpr std::uint32_t kFewEnoughToTestAll = 16;
// From this many instances on one side, the tests are taken without branches (test_every_pair).
constexpr std::uint32_t kManyToTestWithoutBranches = 64;
}  // namespace

void BroadPhase::set_object_pairs(std::vector<std::pair<int, int>> pairs) {
  object_pairs_ = std::move(pairs);
  runs_.clear();
  for (const auto& [p, q] : object_pairs_) {
    // An object's pairs with itself stay on their own: its instances are tested among themselves.
    if (!runs_.empty() && runs_.back().p == p && runs_.back().p < runs_.back().first &&
        runs_.back().last + 1 == q)
      runs_.back().last = q;
    else
      runs_.push_back({p, q, q});
  }
}

template <class B>
void BroadPhase::find(const PhaseInstances<B>& in, std::vector<TouchingPair>& out) {
  out.clear();
  for (const ObjectRun& run : runs_) {
    const Range a{static_cast<std::uint32_t>(in.begin[static_cast<std::size_t>(run.p)]),
                  static_cast<std::uint32_t>(in.begin[static_cast<std::size_t>(run.p) + 1])};
    const Range b{static_cast<std::uint32_t>(in.begin[static_cast<std::size_t>(run.first)]),
                  static_cast<std::uint32_t>(in.begin[static_cast<std::size_t>(run.last) + 1])};
    if (a.begin == a.end || b.begin == b.end)
      continue;
    const std::uint32_t na = a.end - a.begin, nb = b.end - b.begin;
    if (std::min(na, nb) > kFewEnoughToTestAll)
      sweep(in, a, b, out);
    // (Wide boxes, the rare case, take their tests as they come.)
    else if (std::is_same_v<B, Box> || std::max(na, nb) < kManyToTestWithoutBranches)
      test_every_pair<false>(in, a, b, out);
    else
      test_many_pairs(in, a, b, out);
  }
  // The pairs of one pair of objects come out in order; those of several interleave, and the
  // sweep finds them in the order of the boxes' left edges.
  if (out.size() > 1)
    std::sort(out.begin(), out.end());
}

// Each instance of a against each of b. With kUnbroken, every test is taken, with no branch between
// them: few of many pairs touch, and a loop that runs on unbroken by mispredicted branches reads
// the boxes ahead, from memory in a big room; the tests that stop at the first edge apart cost
// fewer instructions when they are few.
template <bool kUnbroken, class B>
void BroadPhase::test_every_pair(const PhaseInstances<B>& in, Range a, Range b,
                                 std::vector<TouchingPair>& out) {
  const bool same = a.begin == b.begin;
  const B* const boxes = in.boxes.data();
#if defined(__SSE2__) || defined(_M_X64)
  if constexpr (kUnbroken && std::is_same_v<B, SmallBox>) {
    // A small box is one load: q's edges turned to (right, bottom, left, top) face p's left and
    // top in the low half (INT16_MIN above, which no edge is below) and p's right and bottom in
    // the high half (INT16_MAX below); an edge beyond its opposite keeps the boxes apart.
    for (std::uint32_t i = a.begin; i < a.end; ++i) {
      const B p = boxes[i];
      const __m128i near = _mm_setr_epi16(p.left, p.top, INT16_MIN, INT16_MIN, 0, 0, 0, 0);
      const __m128i far = _mm_setr_epi16(INT16_MAX, INT16_MAX, p.right, p.bottom, 0, 0, 0, 0);
      for (std::uint32_t j = same ? i + 1 : b.begin; j < b.end; ++j) {
        const __m128i q = _mm_shufflelo_epi16(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&boxes[j])), _MM_SHUFFLE(1, 0, 3, 2));
        const __m128i apart = _mm_or_si128(_mm_cmpgt_epi16(near, q), _mm_cmpgt_epi16(q, far));
        if ((_mm_movemask_epi8(apart) & 0xff) == 0)
          out.push_back({i, j});
      }
    }
    return;
  }
#endif
  for (std::uint32_t i = a.begin; i < a.end; ++i) {
    if (!in.counts(i))
      continue;
    const B p = boxes[i];
    for (std::uint32_t j = same ? i + 1 : b.begin; j < b.end; ++j) {
      const B& q = boxes[j];
      if constexpr (kUnbroken) {
        if (static_cast<int>(in.counts(j)) & (p.left <= q.right) & (q.left <= p.right) &
            (p.top <= q.bottom) & (q.top <= p.bottom))
          out.push_back({i, j});
      } else if (in.counts(j) && touch(p, q)) {
        out.push_back({i, j});
      }
    }
  }
}

// The many tests out of line, so that the usual few stay as small as they were where find() is
// inlined.
template <class B>
[[gnu::noinline]] void BroadPhase::test_many_pairs(const PhaseInstances<B>& in, Range a, Range b,
                                                   std::vector<TouchingPair>& out) {
  test_every_pair<true>(in, a, b, out);
}

// Sort and sweep along x: the boxes in the order of their left edges; each meets, among those of
// the other side already passed, the ones whose right edge it has not yet passed.
template <class B>
void BroadPhase::sweep(const PhaseInstances<B>& in, Range a, Range b,
                       std::vector<TouchingPair>& out) {
  const bool same = a.begin == b.begin;
  entries_.clear();
  for (std::uint32_t i = a.begin; i < a.end; ++i) {
    if (in.counts(i))
      entries_.push_back({in.boxes[i].left, i, false});
  }
  if (!same) {
    for (std::uint32_t j = b.begin; j < b.end; ++j) {
      if (in.counts(j))
        entries_.push_back({in.boxes[j].left, j, true});
    }
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& x, const Entry& y) { return x.left < y.left; });
  active_[0].clear();
  active_[1].clear();
  for (const Entry& e : entries_) {
    const B& eb = in.boxes[e.index];
    std::vector<std::uint32_t>& other = active_[same ? 0 : (e.second_range ? 0 : 1)];
    for (std::size_t k = 0; k < other.size();) {
      const std::uint32_t o = other[k];
      const B& ob = in.boxes[o];
      if (ob.right < eb.left) {  // passed for good
        other[k] = other.back();
        other.pop_back();
        continue;
      }
      if (ob.top <= eb.bottom && eb.top <= ob.bottom)
        out.push_back({std::min(o, e.index), std::max(o, e.index)});
      ++k;
    }
    active_[same ? 0 : (e.second_range ? 1 : 0)].push_back(e.index);
  }
}

template void BroadPhase::find(const PhaseInstances<Box>&, std::vector<TouchingPair>&);
template void BroadPhase::find(const PhaseInstances<NarrowBox>&, std::vector<TouchingPair>&);
template void BroadPhase::find(const PhaseInstances<SmallBox>&, std::vector<TouchingPair>&);

void BroadPhase::find_all_pairs(const PhaseInstances<Box>& in,
                                std::vector<TouchingPair>& out) const {
  out.clear();
  const std::size_t objects = in.begin.size() - 1;
  std::vector<int> object_of(in.begin.back());
  for (std::size_t o = 0; o < objects; ++o)
    std::fill(object_of.begin() + static_cast<std::ptrdiff_t>(in.begin[o]),
              object_of.begin() + static_cast<std::ptrdiff_t>(in.begin[o + 1]),
              static_cast<int>(o));
  std::vector<unsigned char> collides(objects * objects, 0);
  for (const auto& [p, q] : object_pairs_) {
    collides[static_cast<std::size_t>(p) * objects + static_cast<std::size_t>(q)] = 1;
    collides[static_cast<std::size_t>(q) * objects + static_cast<std::size_t>(p)] = 1;
  }
  const auto n = static_cast<std::uint32_t>(object_of.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = i + 1; j < n; ++j) {
      const auto oi = static_cast<std::size_t>(object_of[i]);
      const auto oj = static_cast<std::size_t>(object_of[j]);
      if (in.counts(i) && in.counts(j) && collides[oi * objects + oj] &&
          touch(in.boxes[i], in.boxes[j]))
        out.push_back({i, j});
    }
  }
}

}  // namespace engine
