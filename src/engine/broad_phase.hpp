#pragma once
// The collision phase's search for touching pairs. It looks only at pairs of objects that have a
// Collision event between them, and within each such pair of objects at the instances whose boxes
// can meet, so that a room of many lines and one player costs about one test per line.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

// Screen-space bounding box, whole pixels, both edges included.
struct Box {
  std::int64_t left, top, right, bottom;
};

// The same box where every edge lies within 32 bits, as the phase keeps it in the usual case: half
// the memory, and the same comparisons.
struct NarrowBox {
  std::int32_t left, top, right, bottom;
};
// The narrow box of an instance without a sprite: it touches no narrow box, whose edges are all
// above INT32_MIN (a box with an edge there is not narrow).
inline constexpr NarrowBox kNoNarrowBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// The same box in 16 bits, where every edge lies strictly between INT16_MIN and INT16_MAX, as the
// phase keeps it in a room of the usual size: half a narrow box, so a big room's boxes take half
// the memory to write and read back.
struct SmallBox {
  std::int16_t left, top, right, bottom;
};
// The small box of an instance without a sprite: it touches no small box, whose edges are all
// above INT16_MIN.
inline constexpr SmallBox kNoSmallBox{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};

template <class B>
inline bool touch(const B& p, const B& q) {
  return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
}

// Two instances by their places in the phase's list, first < second.
struct TouchingPair {
  std::uint32_t first, second;
  friend bool operator<(const TouchingPair& a, const TouchingPair& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  }
};

// The phase's instances, in dispatch order: those of object o at [begin[o], begin[o + 1]), each
// with its box, which counts only where solid is set (an instance without a sprite has none).
// Narrow and small boxes come without the flags: one without a sprite is kNoNarrowBox or
// kNoSmallBox.
template <class B>
struct PhaseInstances {
  const std::vector<B>& boxes;
  const unsigned char* solid;  // null for narrow and small boxes
  const std::vector<std::size_t>& begin;
  bool counts(std::size_t i) const {
    if constexpr (!std::is_same_v<B, Box>)
      return true;
    else
      return solid[i] != 0;
  }
};

class BroadPhase {
 public:
  // The pairs of objects (p <= q, in order) that have a Collision event on either side.
  void set_object_pairs(std::vector<std::pair<int, int>> pairs);

  // Every touching pair among the instances of the object pairs, in the order the events run:
  // by the first instance's place, then the second's. `out` is cleared first.
  template <class B>
  void find(const PhaseInstances<B>& in, std::vector<TouchingPair>& out);

  // The same pairs by testing every pair of instances: what find() must always agree with.
  void find_all_pairs(const PhaseInstances<Box>& in, std::vector<TouchingPair>& out) const;

 private:
  struct Range {
    std::uint32_t begin, end;
  };
  template <bool kUnbroken, class B>
  void test_every_pair(const PhaseInstances<B>& in, Range a, Range b,
                       std::vector<TouchingPair>& out);
  template <class B>
  void test_many_pairs(const PhaseInstances<B>& in, Range a, Range b,
                       std::vector<TouchingPair>& out);
  template <class B>
  void sweep(const PhaseInstances<B>& in, Range a, Range b, std::vector<TouchingPair>& out);

  std::vector<std::pair<int, int>> object_pairs_;
  // The same pairs with the objects that one object meets side by side taken together: object p
  // against objects first to last, whose instances lie side by side in the phase's list. The
  // shipped room's player meets both kinds of line and the pickup in one search.
  struct ObjectRun {
    int p, first, last;
  };
  std::vector<ObjectRun> runs_;
  // Buffers of the sweep, kept from frame to frame.
  struct Entry {
    std::int64_t left;
    std::uint32_t index;
    bool second_range;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> active_[2];
};

}  // namespace engine
