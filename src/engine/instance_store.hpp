#pragma once
// The room's instances, in creation order, in blocks that never move: a handler's instance stays
// put while it creates others. Clearing keeps the blocks, so a room started again (a restart after
// every touch) reuses the previous room's storage instead of allocating it afresh.

#include <algorithm>
#include <cstddef>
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
    inst = Instance{};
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
  std::vector<std::unique_ptr<Instance[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace engine
