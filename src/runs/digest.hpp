#pragma once
// A frame's whole state as 64-bit words, and a fast hash of words: the links of a run code's
// chain (HashChain in play.hpp). The words are defined field by field (docs/run-codes.md), with
// no padding and no pointers, so that every platform makes the same ones from the same state.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.hpp"

namespace runs {

// XXH64 with seed 0 over the n words' little-endian bytes (8n bytes).
std::uint64_t word_hash(const std::uint64_t* words, std::size_t n);

// The frame's state after `first`, as docs/run-codes.md lists it: the frame, the speed, the
// window mode, the room and its change, the global stam, the random generator, the sounds started,
// then every live instance in dispatch order (by object, then by creation) with its built-in
// fields, all its alarms and its object's own variables. The words are the first ones of `out`,
// which keeps its size from frame to frame (it only grows): returns how many.
std::size_t frame_words(const engine::Engine& e, std::uint64_t first,
                        std::vector<std::uint64_t>& out);

}  // namespace runs
