#include "platform/sdl/mixer.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/sdl/quiet.hpp"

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
};

Mixer::Mixer(const std::vector<engine::Sound>& sounds, std::string library)
    : sounds_(sounds), library_name_(std::move(library)) {}

Mixer::~Mixer() {
  close();
}

bool Mixer::open_library(std::string& error) {
  if (lib_ != nullptr)
    return true;
  auto lib = std::make_unique<Library>();
#if defined(__EMSCRIPTEN__)
  // Linked in (statically).
  (void)error;
  *lib = {&Mix_OpenAudio, &Mix_CloseAudio,  &Mix_AllocateChannels, &Mix_Volume, &Mix_LoadWAV_RW,
          &Mix_FreeChunk, &Mix_HaltChannel, &Mix_PlayChannelTimed, &Mix_Playing};
#else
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
  if (!found)
    return false;
#endif
  lib_ = std::move(lib);
  return true;
}

void Mixer::close() {
  if (mixer_up_) {
    lib_->halt_channel(-1);
    for (Mix_Chunk* c : chunks_) {
      if (c != nullptr)
        lib_->free_chunk(c);
    }
    lib_->close_audio();
    mixer_up_ = false;
  }
  chunks_.clear();
  channels_.clear();
  if (audio_up_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_up_ = false;
  }
}

bool Mixer::open(std::string& error) {
  QuietStderr quiet;
  if (!open_library(error))
    return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  audio_up_ = true;
  if (lib_->open_audio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    error = SDL_GetError();
    close();
    return false;
  }
  mixer_up_ = true;
  lib_->allocate_channels(kChannels);
  channels_.assign(kChannels, Channel{});
  set_volume(volume_);
  for (const engine::Sound& s : sounds_) {
    SDL_RWops* rw = SDL_RWFromConstMem(s.wav.data(), static_cast<int>(s.wav.size()));
    Mix_Chunk* chunk = rw != nullptr ? lib_->load_wav_rw(rw, 1) : nullptr;
    if (chunk == nullptr) {
      // The data file was checked already; a mixer that cannot take the sound is the audio's
      // failure, not the file's.
      error = s.name + ": " + SDL_GetError();
      close();
      return false;
    }
    chunks_.push_back(chunk);
  }
  return true;
}

void Mixer::set_volume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  if (mixer_up_)
    lib_->volume(-1, (volume_ * MIX_MAX_VOLUME + 50) / 100);
}

void Mixer::play(int sound, double priority, bool loop) {
  if (sound < 0 || static_cast<std::size_t>(sound) >= chunks_.size())
    return;
  int channel = -1;
  for (int ch = 0; ch < kChannels && channel < 0; ++ch) {
    if (lib_->playing(ch) == 0)
      channel = ch;
  }
  if (channel < 0) {
    // Every channel busy: the playback of lowest priority gives way, a one-shot before a loop,
    // the oldest first; none gives way to a sound of lower priority, and a loop not to an equal.
    int victim = -1;
    auto before = [](const Channel& a, const Channel& b) {
      if (a.priority != b.priority)
        return a.priority < b.priority;
      if (a.loop != b.loop)
        return !a.loop;
      return a.serial < b.serial;
    };
    for (int ch = 0; ch < kChannels; ++ch) {
      if (victim < 0 || before(channels_[static_cast<std::size_t>(ch)],
                               channels_[static_cast<std::size_t>(victim)]))
        victim = ch;
    }
    const Channel& v = channels_[static_cast<std::size_t>(victim)];
    if (v.priority > priority || (v.priority == priority && v.loop))
      return;
    lib_->halt_channel(victim);
    channel = victim;
  }
  if (lib_->play_channel_timed(channel, chunks_[static_cast<std::size_t>(sound)], loop ? -1 : 0,
                               -1) < 0)
    return;
  channels_[static_cast<std::size_t>(channel)] = {sound, priority, loop, ++serial_};
}

int Mixer::playing_channels(int sound) {
  int n = 0;
  for (int ch = 0; ch < static_cast<int>(channels_.size()); ++ch) {
    if (channels_[static_cast<std::size_t>(ch)].sound == sound && lib_->playing(ch) != 0)
      ++n;
  }
  return n;
}

bool Mixer::is_playing(int sound) {
  return playing_channels(sound) > 0;
}

}  // namespace platform::sdl
