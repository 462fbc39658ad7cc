// Sound through SDL2_mixer, heard through SDL's disk audio driver: the mixed output lands in a
// file as 16-bit samples, in real time.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>

#include "content/decode.hpp"
#include "platform/sdl/mixer.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"
#include "sim/harness.hpp"
#include "skip_outside_ci.hpp"
#include "wav_bytes.hpp"

// The Ogg Vorbis decoder that SDL2_mixer holds for the page: on the web its own, linked in with
// it; elsewhere (where the mixer is the system's, with another decoder) the same code, compiled
// here.
#define STB_VORBIS_NO_STDIO
#if defined(__EMSCRIPTEN__)
#define STB_VORBIS_HEADER_ONLY
#endif
#include <stb/stb_vorbis.h>
#if defined(__EMSCRIPTEN__)
// SDL2_mixer's copy reads through SDL's RWops, and from nothing else.
extern "C" stb_vorbis* stb_vorbis_open_rwops(SDL_RWops* rwops, int close_on_free, int* error,
                                             const stb_vorbis_alloc* alloc);
#endif

namespace {

using content::obj_control;
using content::obj_extra;
using content::obj_lines;
using content::obj_lines1;
using content::obj_player;
using content::snd_fail;
using content::snd_music;
using sim::bare_room;
using sim::Harness;

// The page's data: the shipped directory with the page's sounds laid over its own, under the
// same names, as the web build preloads them.
class PageData {
 public:
  PageData() : copy_("page_data") {
    for (const auto& f : std::filesystem::directory_iterator(DRIFTMARK_WEB_DATA_DIR)) {
      const std::string name = f.path().filename().string();
      const auto kept = copy_.dir() / (name == "snd_music.ogg" ? "snd_music.wav" : name);
      std::filesystem::copy_file(f.path(), kept, std::filesystem::copy_options::overwrite_existing);
    }
    data_ = content::load_game_data(copy_.dir(), game::requirements());
  }
  const engine::GameData& data() const { return data_; }

 private:
  sim::DataCopy copy_;
  engine::GameData data_;
};

std::string page_music() {
  return sim::read_file(std::filesystem::path(DRIFTMARK_WEB_DATA_DIR) / "snd_music.ogg");
}

// Each test of the mixer plays the desktop's sounds (WAV chunks) and the page's (the music
// streamed from its Ogg Vorbis, the failure sound a chunk).
class Sound : public ::testing::TestWithParam<const char*> {
 protected:
  static const std::vector<engine::Sound>& sounds() {
    if (std::string_view(GetParam()) == "desktop")
      return sim::shipped_data().sounds;
    static const PageData page;
    return page.data().sounds;
  }

  void SetUp() override {
    path_ = sim::temp_path("audio.raw");
    sim::set_env("SDL_AUDIODRIVER", "disk");
    sim::set_env("SDL_DISKAUDIOFILE", path_.string());
    mixer_ = std::make_unique<platform::sdl::Mixer>(sounds());
    std::string error;
    // SDL2_mixer is the build's to provide (beside the executable on Windows): its absence fails
    // the tests rather than skip them as a machine without disk audio does.
    ASSERT_TRUE(mixer_->open_library(error)) << error;
    if (!mixer_->open(error))
      DRIFTMARK_SKIP_OUTSIDE_CI("no disk audio: " << error);
  }
  void TearDown() override {
    mixer_.reset();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

  // Bytes written so far.
  std::uintmax_t written() const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path_, ec);
    return ec ? 0 : n;
  }
  // Root mean square of the 16-bit samples from byte `from` to byte `to`, over full scale. Read
  // once the mixer is closed: Windows lets nobody read the file while SDL writes it.
  double loudness(std::uintmax_t from, std::uintmax_t to) const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    double sum = 0;
    std::size_t n = 0;
    for (std::int16_t s;
         from + 2 * (n + 1) <= to && in.read(reinterpret_cast<char*>(&s), sizeof s);) {
      sum += static_cast<double>(s) * s;
      ++n;
    }
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n)) / 32768.0;
  }
  // Lets the driver write on from byte `from`: 400 ms, and at least 32 KiB (a fifth of a second
  // of the mixer's stereo), which a loaded machine's audio thread may take longer to reach.
  void listen(std::uintmax_t from) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (written() < from + 32768 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::filesystem::path path_;
  std::unique_ptr<platform::sdl::Mixer> mixer_;
};

TEST_P(Sound, TheMusicIsHeardAndPlaysOnOnceAcrossARestart) {
  // The controller and a pickup parked out of the way: nothing to touch, nothing to fail.
  Harness game(bare_room(640, 360, {{obj_control, 0, 0}, {obj_extra, 600, 300}}),
               Harness::Devices{mixer_.get(), nullptr});
  game.frame();
  EXPECT_EQ(mixer_->playing_channels(snd_music), 1);
  // What was written before is the silence of the open mixer, however long setting up took.
  const std::uintmax_t music_from = written();
  listen(music_from);
  const std::uintmax_t before_restart = written();
  ASSERT_GT(before_restart, music_from) << "the driver writes nothing";

  game.tap('R');
  game.frame();
  ASSERT_EQ(game.last_change(), engine::Change::restart);
  game.frames(3);
  EXPECT_EQ(mixer_->playing_channels(snd_music), 1) << "neither cut nor doubled";
  EXPECT_TRUE(mixer_->is_playing(snd_music));
  listen(before_restart);
  const std::uintmax_t end = written();
  ASSERT_GT(end, before_restart);
  mixer_.reset();
  EXPECT_GT(loudness(music_from, before_restart), 0.01) << "the music is silence";
  EXPECT_GT(loudness(before_restart, end), 0.01) << "silence after the restart";
}

TEST_P(Sound, TwoTouchesInOneFrameStartTwoFailureSounds) {
  // The player sits where a line of each kind crosses it.
  Harness game(bare_room(640, 360,
                         {{obj_control, 0, 0},
                          {obj_extra, 600, 300},
                          {obj_player, 200, 200},
                          {obj_lines, 200, 200, 1, 30},
                          {obj_lines1, 200, 200, 30, 1}}),
               Harness::Devices{mixer_.get(), nullptr});
  game.frame();
  const auto& started = game.last_sounds();
  ASSERT_EQ(std::count(started.begin(), started.end(), "snd_fail"), 2);
  EXPECT_EQ(mixer_->playing_channels(snd_fail), 2);
  EXPECT_EQ(mixer_->playing_channels(snd_music), 1);
}

TEST_P(Sound, EveryChannelBusyTheOldestFailureSoundGivesWayNotTheMusic) {
  Harness game(bare_room(640, 360, {{obj_control, 0, 0}, {obj_extra, 600, 300}}),
               Harness::Devices{mixer_.get(), nullptr});
  for (int i = 0; i < platform::sdl::Mixer::kChannels + 5; ++i)
    mixer_->play(snd_fail, 20, false);
  EXPECT_EQ(mixer_->playing_channels(snd_music), 1);
  // The page's music streams beside the channels, and leaves them all to the failure sounds.
  const int music_channels = std::string_view(GetParam()) == "desktop" ? 1 : 0;
  EXPECT_EQ(mixer_->playing_channels(snd_fail), platform::sdl::Mixer::kChannels - music_channels);
  // A sound of lower priority finds no channel (nor the stream) to take.
  mixer_->play(snd_music, 5, false);
  EXPECT_EQ(mixer_->playing_channels(snd_music), 1);
}

// --volume: music and effects are quieter together; at 0 nothing is heard, yet the sounds play
// (and end) as they would aloud, so the game runs the same.
TEST_P(Sound, TheVolumeScalesWhatIsHeardAndNotWhatPlays) {
  Harness game(bare_room(640, 360, {{obj_control, 0, 0}, {obj_extra, 600, 300}}),
               Harness::Devices{mixer_.get(), nullptr});
  game.frame();
  // What was mixed before a change may still be on its way to the driver.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  settle();
  const std::uintmax_t full_from = written();
  listen(full_from);
  const std::uintmax_t full_to = written();
  mixer_->set_volume(50);
  settle();
  const std::uintmax_t half_from = written();
  listen(half_from);
  const std::uintmax_t half_to = written();
  mixer_->set_volume(0);
  mixer_->play(snd_fail, 20, false);
  EXPECT_EQ(mixer_->playing_channels(snd_fail), 1);
  settle();
  const std::uintmax_t mute_from = written();
  listen(mute_from);
  const std::uintmax_t mute_to = written();
  ASSERT_GT(mute_to, mute_from);
  EXPECT_TRUE(mixer_->is_playing(snd_music));
  mixer_.reset();
  const double full = loudness(full_from, full_to);
  ASSERT_GT(full, 0.01);
  const double half = loudness(half_from, half_to);
  EXPECT_GT(half, 0.3 * full);
  EXPECT_LT(half, 0.7 * full);
  EXPECT_EQ(loudness(mute_from, mute_to), 0.0) << "music and the failure sound alike";
}

// The page's music is the desktop's piece: as many samples, close to them (Vorbis is lossy: a
// signal-to-noise ratio of about 22 dB), and tagged to loop over all of them; the loader gives
// it the WAV's length.
TEST(PageMusic, DecodesToTheDesktopsSamplesAndLoopsOverAllOfThem) {
  const std::string ogg = page_music();
  ASSERT_FALSE(ogg.empty());
  int error = 0;
#if defined(__EMSCRIPTEN__)
  stb_vorbis* v = stb_vorbis_open_rwops(
      SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size())), 1, &error, nullptr);
#else
  stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(ogg.data()),
                                         static_cast<int>(ogg.size()), &error, nullptr);
#endif
  ASSERT_NE(v, nullptr) << "stb_vorbis error " << error;
  const stb_vorbis_info info = stb_vorbis_get_info(v);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.sample_rate, 44100u);
  std::vector<std::string> comments;
  const stb_vorbis_comment c = stb_vorbis_get_comment(v);
  for (int i = 0; i < c.comment_list_length; ++i)
    comments.emplace_back(c.comment_list[i]);
  std::vector<std::int16_t> decoded;
  short buffer[4096];
  for (int got; (got = stb_vorbis_get_samples_short_interleaved(v, 1, buffer, 4096)) > 0;)
    decoded.insert(decoded.end(), buffer, buffer + got);
  stb_vorbis_close(v);

  const engine::Sound* pcm = nullptr;
  for (const engine::Sound& s : sim::shipped_data().sounds)
    if (s.name == "snd_music")
      pcm = &s;
  ASSERT_NE(pcm, nullptr);
  const std::size_t samples = (pcm->wav.size() - 44) / 2;  // the canonical header, then samples
  ASSERT_EQ(decoded.size(), samples);
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto* p = pcm->wav.data() + 44 + 2 * i;
    const double want = static_cast<std::int16_t>(p[0] | (p[1] << 8));
    signal += want * want;
    noise += (want - decoded[i]) * (want - decoded[i]);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 18.0);
  EXPECT_NE(std::find(comments.begin(), comments.end(), "LOOPSTART=0"), comments.end());
  EXPECT_NE(std::find(comments.begin(), comments.end(), "LOOPLENGTH=" + std::to_string(samples)),
            comments.end());

  const PageData page;
  EXPECT_EQ(page.data().sounds.size(), sim::shipped_data().sounds.size());
  for (const engine::Sound& s : page.data().sounds) {
    if (s.name == "snd_music") {
      EXPECT_EQ(s.wav, engine::Bytes(ogg.begin(), ogg.end()));
      EXPECT_EQ(s.length_ns, pcm->length_ns);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sounds, Sound, ::testing::Values("desktop", "page"),
                         [](const auto& info) { return std::string(info.param); });

// Without SDL2_mixer the mixer does not open, says which library it lacked, leaves SDL's audio
// closed, and plays nothing when asked to, as without an audio device.
TEST(SoundLibrary, WithoutItNothingOpensAndTheErrorSaysSo) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "linked in";
#endif
  sim::set_env("SDL_AUDIODRIVER", "dummy");
  const std::vector<engine::Sound>& sounds = sim::shipped_data().sounds;
  for (const char* name : {"libSDL2_mixer-0.0.so.404", "no_such_folder/SDL2_mixer.dll"}) {
    SCOPED_TRACE(name);
    platform::sdl::Mixer mixer(sounds, name);
    std::string error;
    EXPECT_FALSE(mixer.open_library(error));
    EXPECT_FALSE(mixer.open(error));
    EXPECT_NE(error.find("SDL2_mixer cannot be loaded"), std::string::npos) << error;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    mixer.play(snd_music, 5, true);
    EXPECT_FALSE(mixer.is_playing(snd_music));
  }
  // A library that is there but is not SDL2_mixer (SDL itself): the first function it lacks is
  // named.
#if defined(_WIN32)
  const char* const sdl = "SDL2.dll";
#else
  const char* const sdl = "libSDL2-2.0.so.0";
#endif
  platform::sdl::Mixer other(sounds, sdl);
  std::string error;
  EXPECT_FALSE(other.open(error));
  EXPECT_EQ(error, std::string(sdl) + " has no Mix_OpenAudio");
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// What the mixer refuses, the loader refuses first, with its reason (headless too, where no mixer
// opens), and what the loader takes the mixer takes: each file through both, the mixer on SDL's
// dummy driver. Of what the mixer takes, the loader refuses a sound that would become more than
// 64 MiB there, at the size SDL converts it in.
TEST(SoundFiles, WhatTheMixerRefusesTheLoaderRefusesWithItsReason) {
  using namespace wav_bytes;
  const std::string samples(8000, '\x40');
  // Ten blocks of 36 bytes: each channel's header (a sample of 0, step index 0), then samples.
  std::string ima_blocks;
  for (int i = 0; i < 10; ++i)
    ima_blocks += std::string(4, '\0') + std::string(32, '\x11');
  std::string junk;
  for (int i = 0; i < 10001; ++i)
    junk += chunk("junk", "");
  // The largest 8-bit mono sound of 1,000 Hz that fits: a byte a frame becomes 720 in the mixer
  // (floats, stereo, 45 times the rate, and as much again for the resampler).
  const std::size_t most_low_rate = (64u << 20) / 720;
  // The page's music, its pages' bounds, and what is made of them.
  const std::string ogg = page_music();
  ASSERT_FALSE(ogg.empty());
  std::vector<std::size_t> page_at;
  for (std::size_t at = 0; at + 27 <= ogg.size();) {
    page_at.push_back(at);
    std::size_t body = 0;
    for (std::size_t i = 0; i < static_cast<unsigned char>(ogg[at + 26]); ++i)
      body += static_cast<unsigned char>(ogg[at + 27 + i]);
    at += 27 + static_cast<unsigned char>(ogg[at + 26]) + body;
  }
  ASSERT_GT(page_at.size(), 3u);
  // The headers' pages: those whose granule position is 0.
  std::size_t headers_end = 0;
  for (std::size_t k = 0;
       k < page_at.size() && ogg.compare(page_at[k] + 6, 8, std::string(8, '\0')) == 0; ++k)
    headers_end = k + 1 < page_at.size() ? page_at[k + 1] : ogg.size();
  const std::string ogg_headers = ogg.substr(0, headers_end);
  std::string not_vorbis = ogg;
  not_vorbis[page_at[0] + 28 + 1 + 5] = 'z';  // the identification header's "vorbis"
  std::string other_stream = ogg.substr(0, page_at[1]);
  other_stream[14] ^= 1;  // another serial number
  struct Case {
    const char* name;
    std::string wav;
    const char* loader;  // the loader's refusal; null: taken by both
    bool mixer_refuses;  // the mixer refuses it too (not tried where it would take gigabytes)
  };
  const Case cases[] = {
      {"pcm16_mono", wav(fmt(1, 1, 8000, 16), samples), nullptr, false},
      {"pcm16_stereo_at_the_mixers_rate", wav(fmt(1, 2, 44100, 16), samples), nullptr, false},
      {"pcm8", wav(fmt(1, 1, 22050, 8), samples), nullptr, false},
      {"pcm24", wav(fmt(1, 2, 48000, 24), samples.substr(0, 7998)), nullptr, false},
      {"float32", wav(fmt(3, 1, 44100, 32), samples), nullptr, false},
      {"no_frames", wav(fmt(1, 1, 8000, 16), ""), nullptr, false},
      {"eight_channels_the_most", wav(fmt(1, 8, 8000, 16), samples), nullptr, false},
      {"nine_channels", wav(fmt(1, 9, 8000, 16), samples.substr(0, 7992)),
       "WAV format out of range", false},
      {"extensible_pcm", wav(fmt_extensible(1, 2, 44100, 16), samples), nullptr, false},
      {"ima_adpcm_mono", wav(fmt_ima(1, 22050, 36), ima_blocks), nullptr, false},
      {"ima_adpcm_stereo", wav(fmt_ima(2, 44100, 72), ima_blocks), nullptr, false},
      {"ima_adpcm_of_a_block_without_a_whole_group", wav(fmt_ima(1, 22050, 6), ima_blocks),
       "format out of range", true},
      {"a_second_format_chunk_after_the_first",
       riff(chunk("fmt ", fmt(1, 1, 8000, 16)) + chunk("fmt ", fmt(0x55, 1, 8000, 16)) +
            chunk("data", samples)),
       nullptr, false},
      {"extensible_of_an_unknown_sub_format",
       wav(fmt_extensible(1, 2, 44100, 16, 22, std::string(14, '\x07')), samples),
       "neither PCM, 32-bit float nor IMA ADPCM", true},
      {"extensible_with_a_short_extension", wav(fmt_extensible(1, 2, 44100, 16, 0), samples),
       "extensible format chunk too short", true},
      {"a_format_the_mixer_lacks_first",
       riff(chunk("fmt ", fmt(0x55, 1, 8000, 16)) + chunk("fmt ", fmt(1, 1, 8000, 16)) +
            chunk("data", samples)),
       "neither PCM, 32-bit float nor IMA ADPCM", true},
      {"samples_past_the_riff_size",
       riff(chunk("fmt ", fmt(1, 1, 8000, 16)) + chunk("data", samples), 4 + 24),
       "no sample data within its RIFF size", true},
      {"more_than_ten_thousand_chunks",
       riff(junk + chunk("fmt ", fmt(1, 1, 8000, 16)) + chunk("data", samples)),
       "more than 10,000 chunks", true},
      {"low_rate_at_the_most", wav(fmt(1, 1, 1000, 8), std::string(most_low_rate, '\x40')), nullptr,
       false},
      {"low_rate_one_frame_more", wav(fmt(1, 1, 1000, 8), std::string(most_low_rate + 1, '\x40')),
       "becomes 65 MiB in the mixer", false},
      // 1 MiB of 8-bit samples at 1,000 Hz: 720 MiB in the mixer, 5 s to convert.
      {"a_mebibyte_at_1000_hz", wav(fmt(1, 1, 1000, 8), std::string(1u << 20, '\x40')),
       "becomes 720 MiB in the mixer", false},
      // 3 MiB: past what SDL can count, the mixer fails (and with it all sound).
      {"three_mebibytes_at_1000_hz", wav(fmt(1, 1, 1000, 8), std::string(3u << 20, '\x40')),
       "becomes 2160 MiB in the mixer", true},
      // Ogg Vorbis, made from the page's music: the whole of it, then broken.
      {"ogg_vorbis", ogg, nullptr, false},
      {"ogg_cut_inside_a_page", ogg.substr(0, ogg.size() - 100), "runs past the end", false},
      {"ogg_of_its_headers_only", ogg_headers, "has no samples", false},
      {"ogg_not_vorbis", not_vorbis, "is not Vorbis", true},
      {"ogg_with_a_second_stream", ogg + other_stream, "more than one stream", false},
      {"ogg_then_junk", ogg + "junk", "is not a page", false},
  };
  sim::set_env("SDL_AUDIODRIVER", "dummy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t length_ns = 0;
    std::string why;
    const bool loaded = content::inspect_sound(
        {reinterpret_cast<const std::uint8_t*>(c.wav.data()), c.wav.size()}, length_ns, why);
    if (c.loader == nullptr) {
      EXPECT_TRUE(loaded) << why;
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_NE(why.find(c.loader), std::string::npos) << why;
    }
    if (c.loader != nullptr && !c.mixer_refuses)
      continue;
    engine::Sound sound{"snd_case", {c.wav.begin(), c.wav.end()}, length_ns};
    const std::vector<engine::Sound> sounds{sound};
    platform::sdl::Mixer mixer(sounds);
    std::string error;
    EXPECT_EQ(mixer.open(error), !c.mixer_refuses) << error;
  }
}

// An IMA ADPCM sound lasts as many samples as its blocks hold: the header's and two a byte, in
// a last block cut short as many as it has.
TEST(SoundFiles, ImaAdpcmLastsAsManySamplesAsItsBlocksHold) {
  using namespace wav_bytes;
  const std::string block = std::string(4, '\0') + std::string(32, '\x11');  // 65 samples
  const struct {
    const char* name;
    std::string data;
    std::int64_t samples;
  } cases[] = {
      {"whole_blocks", block + block, 130},
      {"a_last_block_cut_short", block + block.substr(0, 12), 65 + 1 + 16},
      {"a_last_block_of_less_than_its_header", block + block.substr(0, 3), 65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string w = wav(fmt_ima(1, 1000, 36), c.data);
    std::int64_t length_ns = 0;
    std::string why;
    ASSERT_TRUE(content::inspect_wav({reinterpret_cast<const std::uint8_t*>(w.data()), w.size()},
                                     length_ns, why))
        << why;
    EXPECT_EQ(length_ns, c.samples * 1'000'000);
  }
}

}  // namespace

// The three-mebibyte sound makes SDL ask for more memory at once than AddressSanitizer's allocator
// hands out, which it takes for a bug and stops the whole test; the C library answers such a
// request with a null pointer, which the mixer reports as a failure to load. Under the sanitizer
// the allocator answers as the C library does.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
