#pragma once
// The room's instances, in creation order, in blocks that never move: a handler's instance stays
// put while it creates others. Clearing keeps the blocks, so a room started again (a restart after
// every touch) reuses the previous room's storage instead of allocating it afresh.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/instance.hpp"

namespace engine {

class InstanceStore {
 public:
  static constexpr std::size_t kBlock = 512;  // instances a block

  std::size_t size() const { return size_; }
  Instance& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const Instance& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }

  // A fresh instance at the end.
  Instance& emplace_back() {
    if (size_ == blocks_.size() * kBlock)
      blocks_.push_back(std::make_unique<Instance[]>(kBlock));
    Instance& inst = (*this)[size_++];
    reset(inst);
    return inst;
  }

  // Forgets every instance; the storage stays for the next ones.
  void clear() { size_ = 0; }

  // Removes the destroyed instances, keeping the others in order.
  void erase_destroyed() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      Instance& inst = (*this)[i];
      if (inst.destroyed)
        continue;
      if (kept != i)
        (*this)[kept] = inst;
      ++kept;
    }
    size_ = kept;
  }

  // Calls f on every instance, in order, a block at a time.
  template <class F>
  void for_each(F f) {
    for (std::size_t b = 0; b * kBlock < size_; ++b) {
      Instance* block = blocks_[b].get();
      const std::size_t n = std::min(kBlock, size_ - b * kBlock);
      for (std::size_t i = 0; i < n; ++i)
        f(block[i]);
    }
  }

 private:
  // Gives every field its starting value, as Instance{} has it, by plain stores in place: assigning
  // Instance{} went by way of a block fill of the whole record (rep stos), which in a big room,
  // built again every few frames, cost more than the stores (the fields are few and wide).
  static void reset(Instance& inst) {
    static_assert(sizeof(Instance) == 144, "a field was added: give it its starting value here");
    inst.x = inst.y = 0.0f;
    inst.image_xscale = inst.image_yscale = 1.0f;
    inst.hspeed = inst.vspeed = 0.0f;
    inst.object = inst.sprite = -1;
    inst.visible = true;
    inst.destroyed = false;
    inst.image_blend = c_white;
    std::memset(inst.vars_storage, 0, sizeof inst.vars_storage);
    inst.born_phase = 0;
    inst.id = 0;
    inst.depth = 0.0;
    inst.alarm.fill(-1);
  }

  std::vector<std::unique_ptr<Instance[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace engine
