#pragma once
// The room's instances, in creation order, in blocks that never move: a handler's instance stays
// put while it creates others. Clearing keeps the blocks, so a room started again (a restart after
// every touch) reuses the previous room's storage instead of allocating it afresh.
//
// A block holds its instances' records side by side, then their rests, then their alarms
// (instance_block in instance.hpp): the phases that walk every instance read the records alone.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/instance.hpp"

namespace engine {

class InstanceStore {
 public:
  static constexpr std::size_t kBlock = instance_block::kCount;  // instances a block

  std::size_t size() const { return size_; }
  Instance& operator[](std::size_t i) { return blocks_[i / kBlock]->records[i % kBlock]; }
  const Instance& operator[](std::size_t i) const {
    return blocks_[i / kBlock]->records[i % kBlock];
  }

  // A fresh instance at the end.
  Instance& emplace_back() {
    if (size_ == blocks_.size() * kBlock)
      blocks_.emplace_back(new_block());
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
      if (kept != i) {
        Instance& to = (*this)[kept];
        to = inst;
        to.rest() = inst.rest();
        if (inst.alarms_written)
          *instance_block::alarms_of(&to) = *instance_block::alarms_of(&inst);
      }
      ++kept;
    }
    size_ = kept;
  }

  // Calls f on every instance, in order, a block at a time.
  template <class F>
  void for_each(F f) {
    for (std::size_t b = 0; b * kBlock < size_; ++b) {
      Instance* records = blocks_[b]->records;
      const std::size_t n = std::min(kBlock, size_ - b * kBlock);
      for (std::size_t i = 0; i < n; ++i)
        f(records[i]);
    }
  }

 private:
  // One allocation of instance_block::kBytes, aligned to its size: the records at its start, the
  // rests and the alarms where instance_block places them.
  struct Block {
    Instance records[kBlock];
  };
  static_assert(sizeof(Block) == instance_block::kRestAt);
  struct FreeBlock {
    void operator()(Block* b) const {
      ::operator delete (static_cast<void*>(b), std::align_val_t{instance_block::kBytes});
    }
  };
  using BlockPtr = std::unique_ptr<Block, FreeBlock>;

  static BlockPtr new_block() {
    void* raw = ::operator new (instance_block::kBytes, std::align_val_t{instance_block::kBytes});
    auto* bytes = static_cast<std::byte*>(raw);
    // The parts' lifetimes begin here; every instance is given its values when it is made, and
    // the alarms only when one is written.
    std::uninitialized_default_construct_n(
        reinterpret_cast<InstanceRest*>(bytes + instance_block::kRestAt), kBlock);
    std::uninitialized_default_construct_n(
        reinterpret_cast<instance_block::AlarmSlot*>(bytes + instance_block::kAlarmsAt), kBlock);
    return BlockPtr(new (raw) Block);
  }

  // Gives every field its starting value, as a fresh record and rest have it, by plain stores in
  // place: assigning the whole record went by way of a block fill (rep stos), which in a big room,
  // built again every few frames, cost more than the stores (the fields are few and wide).
  static void reset(Instance& inst) {
    static_assert(sizeof(Instance) == 64 && sizeof(InstanceRest) == 32 &&
                      offsetof(Instance, vars_storage) == 32,
                  "a field was added: give it its starting value here");
    inst.x = inst.y = 0.0f;
    inst.image_xscale = inst.image_yscale = 1.0f;
    inst.hspeed = inst.vspeed = 0.0f;
    inst.object = -1;
    inst.sprite = -1;
    inst.visible = true;
    inst.destroyed = false;
    inst.alarms_written = false;
    std::memset(inst.vars_storage, 0, sizeof inst.vars_storage);
    InstanceRest& rest = inst.rest();
    rest.id = 0;
    rest.depth = 0.0;
    rest.image_blend = c_white;
  }

  std::vector<BlockPtr> blocks_;
  std::size_t size_ = 0;
};

}  // namespace engine
