/*
 * Merges the keys held on several sources into one set. Each change to a source is stored first,
 * then the union is recomputed and compared with the previous one.
 */
#include "platform/keys/key_sources.hpp"

#include <algorithm>

namespace platform::keys {

void KeySources::keyboard(int key, bool down, std::vector<KeyChange>& out) {
  if (key < 0 || key >= engine::kKeyCount)
    return;
  keyboard_[static_cast<std::size_t>(key)] = down;
  combine(out);
}

void KeySources::pad(std::int32_t id, const KeySet& keys, std::vector<KeyChange>& out) {
  auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  if (it == pads_.end())
    pads_.push_back({id, keys});
  else
    it->keys = keys;
  combine(out);
}

void KeySources::remove_pad(std::int32_t id, std::vector<KeyChange>& out) {
  std::erase_if(pads_, [id](const Pad& p) { return p.id == id; });
  combine(out);
}

void KeySources::release_all() {
  keyboard_.reset();
  for (Pad& p : pads_)
    p.keys.reset();
  // Cleared along with the sources: otherwise the next combine would write an up for every key
  // held before.
  combined_.reset();
}

void KeySources::combine(std::vector<KeyChange>& out) {
  KeySet now = keyboard_;
  for (const Pad& p : pads_)
    now |= p.keys;
  // If a pad takes a key the keyboard already holds, its bit is 1 in both sets and the XOR gives
  // 0.
  const KeySet changed = now ^ combined_;
  if (changed.none())
    return;
  // Within one change of one source, keys change in ascending order of their codes.
  for (std::size_t k = 0; k < changed.size(); ++k) {
    if (changed[k])
      out.push_back({static_cast<int>(k), now[k]});
  }
  combined_ = now;
}

}  // namespace platform::keys
