#pragma once
// The game's names, and the numbers by which its handlers name objects, sounds and the font.
// Nothing here depends on the engine or on the rest of the game, so every handler can include it.
//
// Do not reorder: the engine serves objects in index order (the controller's Step before the
// player's), the handlers create and count pickups by obj_extra's number, and recorded runs and
// traces depend on both.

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

}  // namespace content
