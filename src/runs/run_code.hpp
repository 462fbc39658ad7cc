#pragma once
// The run code: a recording's compact, versioned form, small enough for a link. Its text is the
// version and a dot ("1."), then base64url (no padding) of the raw deflate of the payload, whose
// fields are little-endian base-128 varints except where a field says otherwise:
//
//   seed, data hash, flags (1: started in full screen), frames,
//   best time (the double's 8 bytes), check count, per check: frame gap and hash (8 bytes),
//   event count, the events' frame gaps, then their keys (one byte each), then their kinds
//   (one byte each: 0 down, 1 up, 2 tap), and last the CRC-32 of everything before (4 bytes).
//
// The columns of gaps, keys and kinds compress far better than events written one by one. A
// check's hash is the chain of every frame's state up to its frame (HashChain in play.hpp), so a
// difference in any frame shows. A code is verified by playing it: the same seed and keys on the
// same data must give every check, the frames and the best time it claims.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/resources.hpp"
#include "record/input_script.hpp"

namespace runs {

inline constexpr int kVersion = 1;
// Bounds checked before any work: characters of a code (or link), bytes once inflated, frames.
inline constexpr std::size_t kMaxCodeChars = 64 * 1024;
inline constexpr std::size_t kMaxPayloadBytes = 1 << 20;
inline constexpr std::uint64_t kMaxFrames = 4ull * 60 * 60 * 60;  // four hours at 60 a second
inline constexpr std::uint64_t kCheckEvery = 3600;                // one check hash a minute

struct RunCode {
  std::uint64_t seed = 0;
  std::uint64_t data_hash = 0;        // app::game_data_hash(game.json), as the best time keys it
  bool fullscreen = false;            // the window mode the run started in
  std::uint64_t frames = 0;           // frames played (the run is frames 1..frames)
  double best = 0;                    // the best time in the run, seconds, as RunClock counts it
  std::vector<app::Check> checks;     // ascending frames, every kCheckEvery-th and the last;
                                      // each hash chains every frame's up to it (play.hpp)
  std::vector<app::KeyEvent> events;  // frame order, as a recording holds them
};

// The text of a code: version first, then base64url (no padding) of raw deflate of the payload.
std::string encode(const RunCode& run);
// A code, or a link holding one ("...#run=CODE" or "...?run=CODE&...", any other parameters
// ignored), to a RunCode. False with a one-line reason ("run code: ...") when it cannot be read:
// too long, unknown version, bad base64, inflate failure or bomb, trailing bytes, out-of-range
// fields, unsorted events or checks, too many frames. Never throws, never allocates beyond the
// caps.
bool decode(std::string_view code_or_link, RunCode& out, std::string& error);
// Extracts the code from a link (or returns the argument when it is already a code).
std::string_view code_of(std::string_view code_or_link);
// page + "#run=" + code
std::string link(std::string_view page, std::string_view code);

// Plays a run headless, in process, from its seed and keys on `data` (whose game.json hashes to
// `data_hash`), and compares every check hash, the frames and the best time with the claim.
struct Verdict {
  bool verified = false;
  std::uint64_t differs_at = 0;  // first frame whose check differs (0: none)
  double best = 0;               // the best time the replay itself found
  std::uint64_t frames = 0;      // frames the replay played
  std::string reason;            // one line for a person when not verified:
                                 // "another game data", "differs at frame N", "best time differs"
};
Verdict verify(const RunCode& run, const engine::GameData& data, std::uint64_t data_hash);

// The code of a recording (app::Script, whole_recording) on `data`: its keys and checks, and the
// best time found by playing it. False with a reason when it does not replay to itself. A
// recording that the window's close button ended has its last check at the frame before the
// closing one, which no replay plays as the window did: the code's frames end at the recording's
// last check.
bool from_recording(const app::Script& recording, const engine::GameData& data,
                    std::uint64_t data_hash, RunCode& out, std::string& error);

}  // namespace runs
