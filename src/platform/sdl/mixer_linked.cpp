/*
 * Fills the mixer's function table with the addresses of SDL2_mixer functions linked into the
 * program, so no lookup by name can fail and `error` stays untouched.
 */
#include "platform/sdl/mixer.hpp"

#include <memory>
#include <utility>

#include "platform/sdl/mixer_library.hpp"

// The web build links SDL2_mixer in.

namespace platform::sdl {

bool Mixer::open_library(std::string& error) {
  if (lib_ != nullptr)
    return true;
  // The list below is positional: it must keep the order of Library's members.
  auto lib = std::make_unique<Library>();
  // Linked in (statically).
  (void)error;
  *lib = {&Mix_OpenAudio,  &Mix_CloseAudio,   &Mix_AllocateChannels, &Mix_Volume,
          &Mix_LoadWAV_RW, &Mix_FreeChunk,    &Mix_HaltChannel,      &Mix_PlayChannelTimed,
          &Mix_Playing,    &Mix_LoadMUS_RW,   &Mix_FreeMusic,        &Mix_PlayMusic,
          &Mix_HaltMusic,  &Mix_PlayingMusic, &Mix_VolumeMusic};
  lib_ = std::move(lib);
  return true;
}

}  // namespace platform::sdl
