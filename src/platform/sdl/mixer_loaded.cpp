#include "platform/sdl/mixer.hpp"

#include <SDL.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/sdl/mixer_library.hpp"

// The desktop opens SDL2_mixer when sound is first wanted.

namespace platform::sdl {

bool Mixer::open_library(std::string& error) {
  if (lib_ != nullptr)
    return true;
  auto lib = std::make_unique<Library>();
  // Never unloaded: the libraries it brings in are not all made to be unloaded, and a second open
  // finds it loaded.
  void* object = SDL_LoadObject(library_name_.c_str());
  if (object == nullptr) {
    error = "SDL2_mixer cannot be loaded: " + std::string(SDL_GetError());
    return false;
  }
  bool found = true;
  const auto find = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)> >(
        SDL_LoadFunction(object, name));
    if (function == nullptr && found) {
      error = library_name_ + " has no " + name;
      found = false;
    }
  };
  find(lib->open_audio, "Mix_OpenAudio");
  find(lib->close_audio, "Mix_CloseAudio");
  find(lib->allocate_channels, "Mix_AllocateChannels");
  find(lib->volume, "Mix_Volume");
  find(lib->load_wav_rw, "Mix_LoadWAV_RW");
  find(lib->free_chunk, "Mix_FreeChunk");
  find(lib->halt_channel, "Mix_HaltChannel");
  find(lib->play_channel_timed, "Mix_PlayChannelTimed");
  find(lib->playing, "Mix_Playing");
  find(lib->load_mus_rw, "Mix_LoadMUS_RW");
  find(lib->free_music, "Mix_FreeMusic");
  find(lib->play_music, "Mix_PlayMusic");
  find(lib->halt_music, "Mix_HaltMusic");
  find(lib->playing_music, "Mix_PlayingMusic");
  find(lib->volume_music, "Mix_VolumeMusic");
  if (!found)
    return false;
  lib_ = std::move(lib);
  return true;
}

}  // namespace platform::sdl
