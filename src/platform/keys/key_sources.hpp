#pragma once
// The keyboard and every pad, combined into the one keyboard the game sees. A key is held while
// the keyboard or any pad holds it; it goes down for the game when that combined state goes
// down, and up when the last source lets go. So a pad shown twice (as Steam does), or a key held
// on the keyboard and on a pad at once, changes nothing, and the keyboard's own rules (a press
// once per press, repeats ignored) hold for the pads too.

#include <cstdint>
#include <vector>

#include "platform/keys/pad_keys.hpp"

namespace platform::keys {

// A change of the combined state, in the order it happened.
struct KeyChange {
  int key = 0;
  bool down = false;

  bool operator==(const KeyChange&) const = default;
};

class KeySources {
 public:
  // A key of the keyboard went down or up (a down for a key already down is a repeat).
  void keyboard(int key, bool down, std::vector<KeyChange>& out);
  // The pad `id` now holds exactly `keys`; a new id is a new pad.
  void pad(std::int32_t id, const KeySet& keys, std::vector<KeyChange>& out);
  // The pad is gone: what it held is let go, unless another source holds it too.
  void remove_pad(std::int32_t id, std::vector<KeyChange>& out);
  // The window lost the focus: nothing is held by anyone. The game's keyboard is told by a
  // release of its own, so no changes are written.
  void release_all();

  const KeySet& held() const { return combined_; }

 private:
  struct Pad {
    std::int32_t id;
    KeySet keys;
  };
  // Works the combined state out again and writes what changed.
  void combine(std::vector<KeyChange>& out);

  KeySet keyboard_;
  std::vector<Pad> pads_;  // a handful at most
  KeySet combined_;
};

}  // namespace platform::keys
