#pragma once
// Sound through SDL2_mixer: every sound a chunk decoded from its WAV bytes, each playback on a
// mixer channel of its own. Nothing in the game halts a sound; a playback ends when its sound
// does, or when a newer one of at least its priority needs its channel.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform.hpp"
#include "engine/resources.hpp"

struct Mix_Chunk;

namespace platform::sdl {

class Mixer final : public engine::Audio {
 public:
  // Enough that every failure sound of a run of touches plays, with the music beside them.
  static constexpr int kChannels = 32;

  explicit Mixer(const std::vector<engine::Sound>& sounds) : sounds_(sounds) {}
  ~Mixer() override;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Starts SDL's audio on its own (after video) and decodes every sound. On failure nothing is
  // left open and `error` says why; the game then plays silently.
  bool open(std::string& error);

  // Every playback, music and effects alike, at `percent` (0 to 100) of full volume, now and
  // after open. Which sounds play, and for how long, is the same at any volume.
  void set_volume(int percent);

  void play(int sound, double priority, bool loop) override;
  bool is_playing(int sound) override;
  // Channels playing the sound now.
  int playing_channels(int sound);

 private:
  struct Channel {
    int sound = -1;
    double priority = 0;
    bool loop = false;
    std::uint64_t serial = 0;  // start order
  };
  void close();

  const std::vector<engine::Sound>& sounds_;
  std::vector<Mix_Chunk*> chunks_;
  std::vector<Channel> channels_;
  std::uint64_t serial_ = 0;
  int volume_ = 100;
  bool audio_up_ = false;
  bool mixer_up_ = false;
};

}  // namespace platform::sdl
