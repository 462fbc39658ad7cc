#include "platform/sdl/mixer.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

#include "platform/sdl/quiet.hpp"

namespace platform::sdl {

Mixer::~Mixer() {
  close();
}

void Mixer::close() {
  if (mixer_up_) {
    Mix_HaltChannel(-1);
    for (Mix_Chunk* c : chunks_) {
      if (c != nullptr)
        Mix_FreeChunk(c);
    }
    Mix_CloseAudio();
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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  audio_up_ = true;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    error = Mix_GetError();
    close();
    return false;
  }
  mixer_up_ = true;
  Mix_AllocateChannels(kChannels);
  channels_.assign(kChannels, Channel{});
  set_volume(volume_);
  for (const engine::Sound& s : sounds_) {
    SDL_RWops* rw = SDL_RWFromConstMem(s.wav.data(), static_cast<int>(s.wav.size()));
    Mix_Chunk* chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (chunk == nullptr) {
      // The data file was checked already; a mixer that cannot take the sound is the audio's
      // failure, not the file's.
      error = s.name + ": " + Mix_GetError();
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
    Mix_Volume(-1, (volume_ * MIX_MAX_VOLUME + 50) / 100);
}

void Mixer::play(int sound, double priority, bool loop) {
  if (sound < 0 || static_cast<std::size_t>(sound) >= chunks_.size())
    return;
  int channel = -1;
  for (int ch = 0; ch < kChannels && channel < 0; ++ch) {
    if (Mix_Playing(ch) == 0)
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
    Mix_HaltChannel(victim);
    channel = victim;
  }
  if (Mix_PlayChannel(channel, chunks_[static_cast<std::size_t>(sound)], loop ? -1 : 0) < 0)
    return;
  channels_[static_cast<std::size_t>(channel)] = {sound, priority, loop, ++serial_};
}

int Mixer::playing_channels(int sound) {
  int n = 0;
  for (int ch = 0; ch < static_cast<int>(channels_.size()); ++ch) {
    if (channels_[static_cast<std::size_t>(ch)].sound == sound && Mix_Playing(ch) != 0)
      ++n;
  }
  return n;
}

bool Mixer::is_playing(int sound) {
  return playing_channels(sound) > 0;
}

}  // namespace platform::sdl
