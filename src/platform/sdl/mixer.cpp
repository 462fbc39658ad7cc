#include "platform/sdl/mixer.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <utility>

#include "platform/sdl/mixer_library.hpp"
#include "platform/sdl/quiet.hpp"

namespace platform::sdl {

Mixer::Mixer(const std::vector<engine::Sound>& sounds, std::string library)
    : sounds_(sounds), library_name_(std::move(library)) {}

Mixer::~Mixer() {
  close();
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
    // Ogg Vorbis is streamed; a WAV is decoded whole into a chunk.
    if (rw != nullptr && engine::is_ogg(s.wav))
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
