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
  decltype(&Mix_LoadMUS_RW) load_mus_rw = nullptr;
  decltype(&Mix_FreeMusic) free_music = nullptr;
  decltype(&Mix_PlayMusic) play_music = nullptr;
  decltype(&Mix_HaltMusic) halt_music = nullptr;
  decltype(&Mix_PlayingMusic) playing_music = nullptr;
  decltype(&Mix_VolumeMusic) volume_music = nullptr;
};

namespace {

// Ogg Vorbis is streamed; anything else (WAV) is decoded whole into a chunk.
bool streamed(const engine::Sound& s) {
  return s.wav.size() >= 4 && s.wav[0] == 'O' && s.wav[1] == 'g' && s.wav[2] == 'g' &&
         s.wav[3] == 'S';
}

}  // namespace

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
  *lib = {&Mix_OpenAudio,  &Mix_CloseAudio,   &Mix_AllocateChannels, &Mix_Volume,
          &Mix_LoadWAV_RW, &Mix_FreeChunk,    &Mix_HaltChannel,      &Mix_PlayChannelTimed,
          &Mix_Playing,    &Mix_LoadMUS_RW,   &Mix_FreeMusic,        &Mix_PlayMusic,
          &Mix_HaltMusic,  &Mix_PlayingMusic, &Mix_VolumeMusic};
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
  find(lib->load_mus_rw, "Mix_LoadMUS_RW");
  find(lib->free_music, "Mix_FreeMusic");
  find(lib->play_music, "Mix_PlayMusic");
  find(lib->halt_music, "Mix_HaltMusic");
  find(lib->playing_music, "Mix_PlayingMusic");
  find(lib->volume_music, "Mix_VolumeMusic");
  if (!found)
    return false;
#endif
  lib_ = std::move(lib);
  return true;
}

void Mixer::close() {
  if (mixer_up_) {
    lib_->halt_channel(-1);
    lib_->halt_music();
    for (Mix_Chunk* c : chunks_) {
      if (c != nullptr)
        lib_->free_chunk(c);
    }
    for (Mix_Music* m : streams_) {
      if (m != nullptr)
        lib_->free_music(m);
    }
    lib_->close_audio();
    mixer_up_ = false;
  }
  chunks_.clear();
  streams_.clear();
  stream_ = Channel{};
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
    // A streamed sound reads its bytes as it plays: they are the game data's, which outlive it.
    SDL_RWops* rw = SDL_RWFromConstMem(s.wav.data(), static_cast<int>(s.wav.size()));
    Mix_Chunk* chunk = nullptr;
    Mix_Music* stream = nullptr;
    if (rw != nullptr && streamed(s))
      stream = lib_->load_mus_rw(rw, 1);
    else if (rw != nullptr)
      chunk = lib_->load_wav_rw(rw, 1);
    chunks_.push_back(chunk);
    streams_.push_back(stream);
    if (chunk == nullptr && stream == nullptr) {
      // The data file was checked already; a mixer that cannot take the sound is the audio's
      // failure, not the file's.
      error = s.name + ": " + SDL_GetError();
      close();
      return false;
    }
  }
  return true;
}

void Mixer::set_volume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  if (mixer_up_) {
    lib_->volume(-1, (volume_ * MIX_MAX_VOLUME + 50) / 100);
    lib_->volume_music((volume_ * MIX_MAX_VOLUME + 50) / 100);
  }
}

void Mixer::play_streamed(int sound, double priority, bool loop) {
  // One stream: what streams gives way to a sound of at least its priority, a loop not to an
  // equal, as a busy channel does.
  if (lib_->playing_music() != 0 &&
      (stream_.priority > priority || (stream_.priority == priority && stream_.loop)))
    return;
  if (lib_->play_music(streams_[static_cast<std::size_t>(sound)], loop ? -1 : 1) < 0)
    return;
  stream_ = {sound, priority, loop, ++serial_};
}

void Mixer::play(int sound, double priority, bool loop) {
  if (sound < 0 || static_cast<std::size_t>(sound) >= chunks_.size())
    return;
  if (streams_[static_cast<std::size_t>(sound)] != nullptr) {
    play_streamed(sound, priority, loop);
    return;
  }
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
  int n = stream_.sound == sound && sound >= 0 && lib_->playing_music() != 0 ? 1 : 0;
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
