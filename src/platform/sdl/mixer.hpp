#pragma once
// Sound through SDL2_mixer: every WAV sound a chunk decoded from its bytes as the mixer opens,
// each playback on a mixer channel of its own; an Ogg Vorbis sound (the page's music) is streamed
// instead, decoded as it plays (SDL2_mixer's music), one such playback at a time. Nothing in the
// game halts a sound; a playback ends when its sound does, or when a newer one of at least its
// priority needs its channel, or the stream.
//
// SDL2_mixer is opened when sound is (SDL_LoadObject), not linked: a build of it brings the
// codec libraries it was built with (Debian's: FluidSynth with GLib and JACK, ModPlug, FLAC,
// mpg123, Opus, Vorbis), which the desktop's game, playing WAVs only, never uses, and which a
// program that opens no sound (a headless run) then never loads. The web build links it in, with
// its own Vorbis decoder (stb_vorbis) and no other.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform.hpp"
#include "engine/resources.hpp"

struct Mix_Chunk;
struct _Mix_Music;

namespace platform::sdl {

class Mixer final : public engine::Audio {
 public:
  // Enough that every failure sound of a run of touches plays, with the music beside them.
  static constexpr int kChannels = 32;

  // The library by the name the system's loader finds it by: in its search path on Linux (the
  // package depends on it), beside the executable on Windows (the zip ships it there).
#if defined(_WIN32)
  static constexpr const char* kLibrary = "SDL2_mixer.dll";
#else
  static constexpr const char* kLibrary = "libSDL2_mixer-2.0.so.0";
#endif

  explicit Mixer(const std::vector<engine::Sound>& sounds, std::string library = kLibrary);
  ~Mixer() override;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Opens the library (once; it stays loaded) and finds the functions the mixer calls; false,
  // with `error` naming the library and why, when it cannot. open does this first.
  bool open_library(std::string& error);

  // Starts SDL's audio on its own (after video) and decodes every sound. On failure (no
  // SDL2_mixer, no audio device, a sound the mixer refuses) nothing is left open and `error`
  // says why; the game then plays silently.
  bool open(std::string& error);

  // Every playback, music and effects alike, at `percent` (0 to 100) of full volume, now and
  // after open. Which sounds play, and for how long, is the same at any volume.
  void set_volume(int percent);

  void play(int sound, double priority, bool loop) override;
  bool is_playing(int sound) override;
  // Channels playing the sound now (the stream counts as one).
  int playing_channels(int sound);

 private:
  struct Channel {
    int sound = -1;
    double priority = 0;
    bool loop = false;
    std::uint64_t serial = 0;  // start order
  };
  struct Library;
  void close();
  void play_streamed(int sound, double priority, bool loop);

  const std::vector<engine::Sound>& sounds_;
  std::string library_name_;
  std::unique_ptr<Library> lib_;      // the functions, once open_library found them
  std::vector<Mix_Chunk*> chunks_;    // a sound's chunk, or null where it streams
  std::vector<_Mix_Music*> streams_;  // a streamed sound's music, or null
  std::vector<Channel> channels_;
  Channel stream_;  // what streams, or streamed last
  std::uint64_t serial_ = 0;
  int volume_ = 100;
  bool audio_up_ = false;
  bool mixer_up_ = false;
};

}  // namespace platform::sdl
