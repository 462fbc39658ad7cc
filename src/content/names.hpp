#pragma once
// The game's names, and the numbers by which its handlers name objects, sounds and the font.
// Nothing here depends on the engine or on the rest of the game, so every handler can include it.
//
// Do not reorder: the engine serves objects in index order (the controller's Step before the
// player's), the handlers create and count pickups by obj_extra's number, and recorded runs and
// traces depend on both.

#include <string_view>

namespace content {

enum Object : int { obj_control, obj_player, obj_lines, obj_lines1, obj_extra, kObjectCount };
inline constexpr const char* kObjectNames[kObjectCount] = {"obj_control", "obj_player", "obj_lines",
                                                           "obj_lines1", "obj_extra"};

enum Sound : int { snd_music, snd_fail, kSoundCount };
inline constexpr const char* kSoundNames[kSoundCount] = {"snd_music", "snd_fail"};

enum Font : int { fnt_score, kFontCount };
inline constexpr const char* kFontNames[kFontCount] = {"fnt_score"};

// The room the game starts in and restarts; the handlers never name it.
inline constexpr const char* kStartRoom = "rm_test";

// The names are checked against the enums as the header is compiled. An enumerator added without
// its name leaves a null in its array, which `names_complete` refuses (a name without an
// enumerator does not compile at all); a name out of its enumerator's place, or spelt otherwise,
// fails its `DRIFTMARK_NAMED` line.
template <int N>
constexpr bool names_complete(const char* const (&names)[N]) {
  for (int i = 0; i < N; ++i) {
    if (names[i] == nullptr || names[i][0] == '\0')
      return false;
    for (int j = 0; j < i; ++j) {
      if (std::string_view(names[i]) == names[j])
        return false;
    }
  }
  return true;
}
static_assert(names_complete(kObjectNames), "every object has a name of its own");
static_assert(names_complete(kSoundNames), "every sound has a name of its own");
static_assert(names_complete(kFontNames), "every font has a name of its own");

#define DRIFTMARK_NAMED(names, enumerator)                          \
  static_assert(std::string_view(names[enumerator]) == #enumerator, \
                #names " holds " #enumerator "'s name in its place")
DRIFTMARK_NAMED(kObjectNames, obj_control);
DRIFTMARK_NAMED(kObjectNames, obj_player);
DRIFTMARK_NAMED(kObjectNames, obj_lines);
DRIFTMARK_NAMED(kObjectNames, obj_lines1);
DRIFTMARK_NAMED(kObjectNames, obj_extra);
DRIFTMARK_NAMED(kSoundNames, snd_music);
DRIFTMARK_NAMED(kSoundNames, snd_fail);
DRIFTMARK_NAMED(kFontNames, fnt_score);
#undef DRIFTMARK_NAMED

}  // namespace content
