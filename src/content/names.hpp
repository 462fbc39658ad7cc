#pragma once
// The game's names, and the numbers by which its handlers name objects, sounds and the font: one
// row each, from which the enum and the array of names are both made, so that a name and its
// number cannot drift apart. Nothing here depends on the engine or on the rest of the game, so
// every handler can include it.
//
// Do not reorder the objects: the engine serves them in index order (the controller's Step before
// the player's), the handlers create and count pickups by obj_extra's number, and recorded runs
// and traces depend on both. A new object goes at the end (docs/adding-an-object.md); its events
// are `engine::events_of<its enumerator>`, defined beside its handlers.

namespace content {

#define DRIFTMARK_OBJECTS(ROW) \
  ROW(obj_control)             \
  ROW(obj_player)              \
  ROW(obj_lines)               \
  ROW(obj_lines1)              \
  ROW(obj_extra)

#define DRIFTMARK_SOUNDS(ROW) \
  ROW(snd_music)              \
  ROW(snd_fail)

#define DRIFTMARK_FONTS(ROW) ROW(fnt_score)

#define DRIFTMARK_ENUMERATOR(name) name,
#define DRIFTMARK_NAME(name) #name,
enum Object : int { DRIFTMARK_OBJECTS(DRIFTMARK_ENUMERATOR) kObjectCount };
inline constexpr const char* kObjectNames[kObjectCount] = {DRIFTMARK_OBJECTS(DRIFTMARK_NAME)};

enum Sound : int { DRIFTMARK_SOUNDS(DRIFTMARK_ENUMERATOR) kSoundCount };
inline constexpr const char* kSoundNames[kSoundCount] = {DRIFTMARK_SOUNDS(DRIFTMARK_NAME)};

enum Font : int { DRIFTMARK_FONTS(DRIFTMARK_ENUMERATOR) kFontCount };
inline constexpr const char* kFontNames[kFontCount] = {DRIFTMARK_FONTS(DRIFTMARK_NAME)};
#undef DRIFTMARK_ENUMERATOR
#undef DRIFTMARK_NAME

// The room the game starts in and restarts; the handlers never name it.
inline constexpr const char* kStartRoom = "rm_test";

}  // namespace content
