#pragma once
// The mixer's table of SDL2_mixer's functions, filled by the system's half: linked in on the web
// (mixer_linked.cpp), opened when sound is on the desktop (mixer_loaded.cpp).

#include <SDL_mixer.h>

#include "platform/sdl/mixer.hpp"

namespace platform::sdl {

// The few functions of SDL2_mixer the game calls, each by its declaration's own type. Errors are
// SDL's (Mix_GetError is SDL_GetError).
struct Mixer::Library {
  decltype(&Mix_OpenAudio) open_audio = nullptr;
  decltype(&Mix_CloseAudio) close_audio = nullptr;
  decltype(&Mix_AllocateChannels) allocate_channels = nullptr;
  decltype(&Mix_Volume) volume = nullptr;
  decltype(&Mix_LoadWAV_RW) load_wav_rw = nullptr;
  decltype(&Mix_FreeChunk) free_chunk = nullptr;
  decltype(&Mix_HaltChannel) halt_channel = nullptr;
  // Mix_PlayChannel is a function only from 2.6 on; before, a macro for this one.
  decltype(&Mix_PlayChannelTimed) play_channel_timed = nullptr;
  decltype(&Mix_Playing) playing = nullptr;
  decltype(&Mix_LoadMUS_RW) load_mus_rw = nullptr;
  decltype(&Mix_FreeMusic) free_music = nullptr;
  decltype(&Mix_PlayMusic) play_music = nullptr;
  decltype(&Mix_HaltMusic) halt_music = nullptr;
  decltype(&Mix_PlayingMusic) playing_music = nullptr;
  decltype(&Mix_VolumeMusic) volume_music = nullptr;
};

}  // namespace platform::sdl
