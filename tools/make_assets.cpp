// make_assets: draws Driftmark's sprites and pixel font and synthesises its sounds.
//
// Run by hand from the repository root; the output is committed:
//   g++ -std=c++20 -O2 tools/make_assets.cpp $(pkg-config --libs vorbisenc vorbis ogg) -o
//   /tmp/make_assets &&
//     /tmp/make_assets data web/data
//
// Needs the standard library, stb_image_write (Debian package libstb-dev) and libvorbisenc
// (libvorbis-dev). The output is deterministic: the only noise comes from a fixed-seed xorshift
// generator, and the Vorbis stream has a fixed serial number and settings.
//
// Writes into the given directory:
//   spr_player.png  16x16  the player orb, light greys (the game tints it black or grey)
//   spr_lines.png    4x4   solid red, stretched by the room into the line hazards
//   spr_gain.png    12x12  the blue stamina gem, drawn untinted
//   fnt_score.png   the bold 5x7 pixel font, its characters in the order of game.json's "chars"
//   snd_music.wav   the background loop (seamless), 16-bit mono 44100 Hz
//   snd_fail.wav    the failure jingle
// and, given a second directory, the page's copies of the two sounds there, in place of the 16-bit
// PCM that barely compresses for the download:
//   snd_music.ogg   the music as Ogg Vorbis (quality 2, mono), tagged to loop over all its samples
//   snd_fail.wav    the failure jingle as 4-bit IMA ADPCM (a quarter of the bytes, which SDL
//                   decodes itself)

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <vorbis/vorbisenc.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string g_out_dir;

std::string out_path(std::string_view name) {
  return g_out_dir + "/" + std::string(name);
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "make_assets: %s\n", message.c_str());
  std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// Images

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr Rgba k_clear{0, 0, 0, 0};

struct Image {
  int w, h;
  std::vector<Rgba> px;
  Image(int width, int height)
      : w(width), h(height), px(static_cast<size_t>(width * height), k_clear) {}
  Rgba& at(int x, int y) { return px[static_cast<size_t>(y * w + x)]; }
  const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  bool opaque(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && at(x, y).a != 0; }
};

void write_png(const Image& img, std::string_view name) {
  const std::string path = out_path(name);
  if (!stbi_write_png(path.c_str(), img.w, img.h, 4, img.px.data(), img.w * 4)) {
    fail("cannot write " + path);
  }
  int x0 = img.w, y0 = img.h, x1 = -1, y1 = -1;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      if (img.opaque(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  std::printf("%-14s %dx%d, opaque pixels within x %d..%d, y %d..%d\n", std::string(name).c_str(),
              img.w, img.h, x0, x1, y0, y1);
}

Rgba grey(int v) {
  const auto c = static_cast<std::uint8_t>(v);
  return {c, c, c, 255};
}

// The player: a disc centred on the sprite's origin (8,8), light grey body, a slightly darker
// 1 px rim and a white 1 px highlight arc on the upper left. Every pixel is fully opaque or
// fully clear so the tinted silhouette stays crisp.
Image make_player() {
  Image img(16, 16);
  constexpr double cx = 8.0, cy = 8.0, radius = 7.2;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (std::hypot(dx, dy) <= radius)
        img.at(x, y) = grey(0xD8);
    }
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (!img.opaque(x, y))
        continue;
      const bool edge = !img.opaque(x - 1, y) || !img.opaque(x + 1, y) || !img.opaque(x, y - 1) ||
                        !img.opaque(x, y + 1);
      if (edge) {
        img.at(x, y) = grey(0xA8);
        continue;
      }
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double d = std::hypot(dx, dy);
      const double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;  // y grows downwards
      if (d >= 4.6 && d < 5.6 && angle >= -170.0 && angle <= -100.0)
        img.at(x, y) = grey(0xFF);
    }
  }
  return img;
}

// The line hazards: one uniform colour, since the room stretches it into long thin bars.
Image make_lines() {
  Image img(4, 4);
  for (auto& p : img.px)
    p = {0xE0, 0x30, 0x30, 0xFF};
  return img;
}

// The stamina gem: a faceted diamond in the blues of the stamina bar, with a dark outline so it
// reads on the light room background.
Image make_gain() {
  Image img(12, 12);
  constexpr double c = 6.0;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      const double d = std::abs(dx) + std::abs(dy);
      if (d > 6.0)
        continue;
      Rgba col;
      if (d > 5.0) {
        col = {0x10, 0x28, 0xA8, 0xFF};  // outline
      } else if (d <= 2.0) {
        col = {0x90, 0xE0, 0xFF, 0xFF};  // table facet
      } else if (dx < 0 && dy < 0) {
        col = {0x50, 0xB8, 0xFF, 0xFF};  // lit upper left
      } else if (dy < 0) {
        col = {0x20, 0x80, 0xFF, 0xFF};
      } else if (dx < 0) {
        col = {0x10, 0x50, 0xF0, 0xFF};
      } else {
        col = {0x00, 0x30, 0xD0, 0xFF};  // shaded lower right
      }
      img.at(x, y) = col;
    }
  }
  img.at(3, 5) = {0xFF, 0xFF, 0xFF, 0xFF};  // glint
  img.at(4, 4) = {0xFF, 0xFF, 0xFF, 0xFF};
  img.at(5, 3) = {0xE8, 0xFF, 0xFF, 0xFF};
  return img;
}

// ---------------------------------------------------------------------------------------------
// The pixel font "m5x7bold": 5x7 cells, strokes two pixels wide wherever the letter has room.
// Glyphs use the whole cell width, so text wants an advance of 6 (one pixel of spacing).

constexpr std::string_view k_font_chars =
    " 0123456789.-:!?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int k_cell_w = 5;
constexpr int k_cell_h = 7;

struct Glyph {
  char ch;
  std::array<const char*, k_cell_h> rows;
};

// clang-format off
constexpr Glyph k_glyphs[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'0', {".###.", "##.##", "##.##", "##.##", "##.##", "##.##", ".###."}},
    {'1', {"..##.", ".###.", "..##.", "..##.", "..##.", "..##.", ".####"}},
    {'2', {".###.", "##.##", "...##", "..##.", ".##..", "##...", "#####"}},
    {'3', {"####.", "...##", "...##", ".###.", "...##", "...##", "####."}},
    {'4', {"...##", "..###", ".####", "##.##", "#####", "...##", "...##"}},
    {'5', {"#####", "##...", "####.", "...##", "...##", "##.##", ".###."}},
    {'6', {".###.", "##...", "##...", "####.", "##.##", "##.##", ".###."}},
    {'7', {"#####", "...##", "..##.", "..##.", ".##..", ".##..", ".##.."}},
    {'8', {".###.", "##.##", "##.##", ".###.", "##.##", "##.##", ".###."}},
    {'9', {".###.", "##.##", "##.##", ".####", "...##", "...##", ".###."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'!', {".##..", ".##..", ".##..", ".##..", ".##..", ".....", ".##.."}},
    {'?', {".###.", "##.##", "...##", "..##.", ".##..", ".....", ".##.."}},
    {'A', {".###.", "##.##", "##.##", "#####", "##.##", "##.##", "##.##"}},
    {'B', {"####.", "##.##", "##.##", "####.", "##.##", "##.##", "####."}},
    {'C', {".###.", "##.##", "##...", "##...", "##...", "##.##", ".###."}},
    {'D', {"####.", "##.##", "##.##", "##.##", "##.##", "##.##", "####."}},
    {'E', {"#####", "##...", "##...", "####.", "##...", "##...", "#####"}},
    {'F', {"#####", "##...", "##...", "####.", "##...", "##...", "##..."}},
    {'G', {".###.", "##.##", "##...", "##.##", "##.##", "##.##", ".####"}},
    {'H', {"##.##", "##.##", "##.##", "#####", "##.##", "##.##", "##.##"}},
    {'I', {"####.", ".##..", ".##..", ".##..", ".##..", ".##..", "####."}},
    {'J', {"...##", "...##", "...##", "...##", "##.##", "##.##", ".###."}},
    {'K', {"##.##", "##.##", "####.", "###..", "####.", "##.##", "##.##"}},
    {'L', {"##...", "##...", "##...", "##...", "##...", "##...", "#####"}},
    {'M', {"#...#", "##.##", "#####", "#####", "##.##", "##.##", "##.##"}},
    {'N', {"#...#", "##..#", "###.#", "#####", "#.###", "#..##", "#...#"}},
    {'O', {".###.", "##.##", "##.##", "##.##", "##.##", "##.##", ".###."}},
    {'P', {"####.", "##.##", "##.##", "####.", "##...", "##...", "##..."}},
    {'Q', {".###.", "##.##", "##.##", "##.##", "##.##", ".###.", "...##"}},
    {'R', {"####.", "##.##", "##.##", "####.", "####.", "##.##", "##.##"}},
    {'S', {".####", "##...", "##...", ".###.", "...##", "...##", "####."}},
    {'T', {"####.", ".##..", ".##..", ".##..", ".##..", ".##..", ".##.."}},
    {'U', {"##.##", "##.##", "##.##", "##.##", "##.##", "##.##", ".###."}},
    {'V', {"##.##", "##.##", "##.##", "##.##", "##.##", ".###.", "..#.."}},
    {'W', {"##.##", "##.##", "##.##", "#####", "#####", "##.##", "#...#"}},
    {'X', {"##.##", "##.##", ".###.", "..#..", ".###.", "##.##", "##.##"}},
    {'Y', {"##.##", "##.##", "##.##", ".###.", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "...##", "..##.", ".##..", "##...", "##...", "#####"}},
    {'a', {".....", ".....", ".###.", "...##", ".####", "##.##", ".####"}},
    {'b', {"##...", "##...", "####.", "##.##", "##.##", "##.##", "####."}},
    {'c', {".....", ".....", ".####", "##...", "##...", "##...", ".####"}},
    {'d', {"...##", "...##", ".####", "##.##", "##.##", "##.##", ".####"}},
    {'e', {".....", ".....", ".###.", "##.##", "#####", "##...", ".####"}},
    {'f', {"..###", ".##..", "####.", ".##..", ".##..", ".##..", ".##.."}},
    {'g', {".....", ".....", ".####", "##.##", ".####", "...##", ".###."}},
    {'h', {"##...", "##...", "####.", "##.##", "##.##", "##.##", "##.##"}},
    {'i', {".##..", ".....", "###..", ".##..", ".##..", ".##..", "####."}},
    {'j', {"...##", ".....", "...##", "...##", "...##", "##.##", ".###."}},
    {'k', {"##...", "##...", "##.##", "####.", "###..", "####.", "##.##"}},
    {'l', {"###..", ".##..", ".##..", ".##..", ".##..", ".##..", "####."}},
    {'m', {".....", ".....", "##.#.", "#####", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {".....", ".....", "####.", "##.##", "##.##", "##.##", "##.##"}},
    {'o', {".....", ".....", ".###.", "##.##", "##.##", "##.##", ".###."}},
    {'p', {".....", ".....", "####.", "##.##", "####.", "##...", "##..."}},
    {'q', {".....", ".....", ".####", "##.##", ".####", "...##", "...##"}},
    {'r', {".....", ".....", "##.##", "####.", "##...", "##...", "##..."}},
    {'s', {".....", ".....", ".####", "##...", ".###.", "...##", "####."}},
    {'t', {".##..", ".##..", "####.", ".##..", ".##..", ".##..", "..###"}},
    {'u', {".....", ".....", "##.##", "##.##", "##.##", "##.##", ".####"}},
    {'v', {".....", ".....", "##.##", "##.##", "##.##", ".###.", "..#.."}},
    {'w', {".....", ".....", "#...#", "#.#.#", "#.#.#", "#####", ".#.#."}},
    {'x', {".....", ".....", "##.##", ".###.", "..#..", ".###.", "##.##"}},
    {'y', {".....", ".....", "##.##", "##.##", ".####", "...##", ".###."}},
    {'z', {".....", ".....", "#####", "...##", ".###.", "##...", "#####"}},
};
// clang-format on

const Glyph& find_glyph(char ch) {
  for (const Glyph& g : k_glyphs) {
    if (g.ch == ch)
      return g;
  }
  fail(std::string("no glyph drawn for '") + ch + "'");
}

Image make_font() {
  if (std::size(k_glyphs) != k_font_chars.size())
    fail("glyph table and character list differ");
  Image img(k_cell_w * static_cast<int>(k_font_chars.size()), k_cell_h);
  for (size_t i = 0; i < k_font_chars.size(); ++i) {
    const Glyph& g = find_glyph(k_font_chars[i]);
    for (int y = 0; y < k_cell_h; ++y) {
      const std::string_view row = g.rows[static_cast<size_t>(y)];
      if (row.size() != static_cast<size_t>(k_cell_w)) {
        fail(std::string("glyph '") + g.ch + "' has a row of the wrong width");
      }
      for (int x = 0; x < k_cell_w; ++x) {
        if (row[static_cast<size_t>(x)] == '#') {
          img.at(static_cast<int>(i) * k_cell_w + x, y) = {255, 255, 255, 255};
        } else if (row[static_cast<size_t>(x)] != '.') {
          fail(std::string("glyph '") + g.ch + "' has a stray character");
        }
      }
    }
  }
  return img;
}

// ---------------------------------------------------------------------------------------------
// Sound

constexpr int k_rate = 44100;
constexpr double k_pi = std::numbers::pi;

// Fixed-seed xorshift32: the hi-hat and snare noise.
struct Noise {
  std::uint32_t state = 0x2F6E2B1u;
  double next() {  // -1 .. 1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

double midi_hz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Band-limited step correction for the pulse oscillator.
double poly_blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Pulse wave with its DC offset removed, so short notes do not thump.
double pulse(double phase, double dt, double duty) {
  double v = phase < duty ? 1.0 : -1.0;
  v += poly_blep(phase, dt);
  double shifted = phase + 1.0 - duty;
  shifted -= std::floor(shifted);
  v -= poly_blep(shifted, dt);
  return v - (2.0 * duty - 1.0);
}

double triangle(double phase) {
  return 1.0 - 4.0 * std::abs(phase - 0.5);
}

// Attack, decay to a sustain level, release: reaches exactly zero at `gate + release`.
double adsr(double t, double attack, double decay, double sustain, double gate, double release) {
  double level;
  if (t < attack) {
    level = t / attack;
  } else if (t < attack + decay) {
    level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
  } else {
    level = sustain;
  }
  if (t >= gate) {
    const double r = (t - gate) / release;
    if (r >= 1.0)
      return 0.0;
    // Release from wherever the note was at the gate.
    const double at_gate = adsr(gate - 1e-9, attack, decay, sustain, 1e30, release);
    return at_gate * (1.0 - r) * (1.0 - r);
  }
  return level;
}

// A mono buffer that the loop renders into; writes past the end wrap to the start, so note
// tails and echoes that cross the loop point continue seamlessly into the first bar.
struct LoopBuffer {
  std::vector<double> s;
  explicit LoopBuffer(size_t n) : s(n, 0.0) {}
  void add(long index, double v) {
    const long n = static_cast<long>(s.size());
    s[static_cast<size_t>(((index % n) + n) % n)] += v;
  }
};

enum class Wave { Pulse12, Pulse25, Pulse50, Triangle, BassMix };

struct Voice {
  Wave wave;
  double attack, decay, sustain, release;  // seconds, except sustain (a level)
  double vibrato_cents;                    // 0: none
};

// One note: `gate` seconds held, then the release tail.
void render_note(LoopBuffer& buf, const Voice& v, double start_s, double gate_s, double note,
                 double gain) {
  const double hz = midi_hz(note);
  const double dt = hz / k_rate;
  const long first = std::lround(start_s * k_rate);
  const long count = static_cast<long>(std::ceil((gate_s + v.release) * k_rate));
  double phase = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / k_rate;
    const double env = adsr(t, v.attack, v.decay, v.sustain, gate_s, v.release);
    double sample = 0.0;
    switch (v.wave) {
      case Wave::Pulse12:
        sample = pulse(phase, dt, 0.125);
        break;
      case Wave::Pulse25:
        sample = pulse(phase, dt, 0.25);
        break;
      case Wave::Pulse50:
        sample = pulse(phase, dt, 0.5);
        break;
      case Wave::Triangle:
        sample = triangle(phase);
        break;
      case Wave::BassMix:
        sample = 0.8 * triangle(phase) + 0.25 * pulse(phase, dt, 0.5);
        break;
    }
    buf.add(first + i, sample * env * gain);
    double step = dt;
    if (v.vibrato_cents > 0.0 && t > 0.15) {
      const double depth = std::min(1.0, (t - 0.15) / 0.2) * v.vibrato_cents;
      step *= std::pow(2.0, depth * std::sin(2.0 * k_pi * 5.5 * t) / 1200.0);
    }
    phase += step;
    phase -= std::floor(phase);
  }
}

// A drum's envelope at time t, sample i of count: a linear attack of `attack` seconds, an
// exponential decay of time constant `decay`, and a linear fade that ends at zero.
double hit_envelope(double t, double attack, double decay, long i, long count) {
  return std::min(1.0, t / attack) * std::exp(-t / decay) *
         (1.0 - static_cast<double>(i) / static_cast<double>(count));
}

// Closed hi-hat: high-passed noise with a 1 ms attack and a fast decay that ends at zero.
void render_hat(LoopBuffer& buf, Noise& noise, double start_s, double gain) {
  const long first = std::lround(start_s * k_rate);
  const long count = std::lround(0.05 * k_rate);
  double prev = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / k_rate;
    const double n = noise.next();
    const double hp = n - prev;
    prev = n;
    const double env = hit_envelope(t, 0.001, 0.012, i, count);
    buf.add(first + i, 0.5 * hp * env * gain);
  }
}

// Soft kick: a sine dropping from 140 Hz to 48 Hz.
void render_kick(LoopBuffer& buf, double start_s, double gain) {
  const long first = std::lround(start_s * k_rate);
  const long count = std::lround(0.22 * k_rate);
  double phase = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / k_rate;
    const double hz = 48.0 + 92.0 * std::exp(-t / 0.03);
    const double env = hit_envelope(t, 0.002, 0.07, i, count);
    buf.add(first + i, std::sin(2.0 * k_pi * phase) * env * gain);
    phase += hz / k_rate;
    phase -= std::floor(phase);
  }
}

// Soft snare: low-passed noise over a short tone.
void render_snare(LoopBuffer& buf, Noise& noise, double start_s, double gain) {
  const long first = std::lround(start_s * k_rate);
  const long count = std::lround(0.16 * k_rate);
  double lp = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / k_rate;
    lp += 0.45 * (noise.next() - lp);
    const double tone = std::sin(2.0 * k_pi * 190.0 * t) * std::exp(-t / 0.03);
    const double env = hit_envelope(t, 0.001, 0.045, i, count);
    buf.add(first + i, (0.8 * lp + 0.4 * tone) * env * gain);
  }
}

// Scale to the wanted peak (as a fraction of full scale) and convert to 16-bit.
std::vector<std::int16_t> to_pcm(const std::vector<double>& s, double peak) {
  double max_abs = 0.0;
  for (double v : s)
    max_abs = std::max(max_abs, std::abs(v));
  if (max_abs <= 0.0)
    fail("silent sound");
  const double scale = peak * 32767.0 / max_abs;
  std::vector<std::int16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out[i] = static_cast<std::int16_t>(std::lround(s[i] * scale));
  }
  return out;
}

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_tag(std::vector<std::uint8_t>& b, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Canonical 44-byte header: RIFF/WAVE, a 16-byte PCM "fmt " chunk, then "data".
void write_wav(const std::vector<std::int16_t>& pcm, std::string_view name) {
  const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::vector<std::uint8_t> b;
  b.reserve(44 + data_bytes);
  put_tag(b, "RIFF");
  put_u32(b, 36 + data_bytes);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put_u32(b, 16);
  put_u16(b, 1);  // PCM
  put_u16(b, 1);  // mono
  put_u32(b, k_rate);
  put_u32(b, k_rate * 2);  // byte rate
  put_u16(b, 2);           // block align
  put_u16(b, 16);          // bits per sample
  put_tag(b, "data");
  put_u32(b, data_bytes);
  for (std::int16_t v : pcm)
    put_u16(b, static_cast<std::uint16_t>(v));
  const std::string path = out_path(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!out)
    fail("cannot write " + path);
}

// IMA ADPCM, mono: blocks of a 4-byte header (the first sample whole, the step index) and then
// two samples a byte, low nibble first. The encoder follows the decoder's own arithmetic, so its
// prediction never drifts from what is played.
constexpr std::array<int, 89> k_ima_steps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> k_ima_index_moves = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaState {
  int predictor = 0;
  int index = 0;
};

// What decoding `nibble` makes of the state.
void ima_step(ImaState& st, int nibble) {
  const int step = k_ima_steps[static_cast<size_t>(st.index)];
  int delta = step >> 3;
  if ((nibble & 4) != 0)
    delta += step;
  if ((nibble & 2) != 0)
    delta += step >> 1;
  if ((nibble & 1) != 0)
    delta += step >> 2;
  st.predictor = std::clamp(st.predictor + ((nibble & 8) != 0 ? -delta : delta), -32768, 32767);
  st.index = std::clamp(st.index + k_ima_index_moves[static_cast<size_t>(nibble & 7)], 0, 88);
}

// The nibble for s[0]: the one whose squared error, with the best nibble for each of the next
// samples after it (`ahead` of them, where there are), is least. Square waves jump further than
// the step can follow at once; looking ahead trades a little error now for a step that is ready
// at the edge.
int ima_encode(const ImaState& st, const std::int16_t* s, int ahead) {
  int best = 0;
  double best_error = 0;
  for (int nibble = 0; nibble < 16; ++nibble) {
    ImaState next = st;
    ima_step(next, nibble);
    const double e = s[0] - next.predictor;
    double error = e * e;
    if (ahead > 0) {
      const int then = ima_encode(next, s + 1, ahead - 1);
      ImaState after = next;
      ima_step(after, then);
      const double e2 = s[1] - after.predictor;
      error += e2 * e2;
    }
    if (nibble == 0 || error < best_error) {
      best = nibble;
      best_error = error;
    }
  }
  return best;
}

// The samples as IMA ADPCM in blocks of `samples_per_block` (1 plus a multiple of 8), which
// must divide their count: every block is whole, so the sound is exactly as long as the PCM.
void write_ima_wav(const std::vector<std::int16_t>& pcm, std::size_t samples_per_block,
                   const std::string& path) {
  if ((samples_per_block - 1) % 8 != 0 || pcm.size() % samples_per_block != 0)
    fail(path + ": " + std::to_string(pcm.size()) + " samples in blocks of " +
         std::to_string(samples_per_block));
  const std::size_t block_align = 4 + (samples_per_block - 1) / 2;
  const std::size_t blocks = pcm.size() / samples_per_block;
  const auto data_bytes = static_cast<std::uint32_t>(blocks * block_align);
  std::vector<std::uint8_t> b;
  put_tag(b, "RIFF");
  put_u32(b, 4 + 28 + 12 + 8 + data_bytes);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put_u32(b, 20);
  put_u16(b, 0x11);  // IMA ADPCM
  put_u16(b, 1);     // mono
  put_u32(b, k_rate);
  put_u32(b, static_cast<std::uint32_t>(k_rate * block_align / samples_per_block));
  put_u16(b, static_cast<std::uint16_t>(block_align));
  put_u16(b, 4);  // bits per sample
  put_u16(b, 2);  // the extension's size
  put_u16(b, static_cast<std::uint16_t>(samples_per_block));
  put_tag(b, "fact");
  put_u32(b, 4);
  put_u32(b, static_cast<std::uint32_t>(pcm.size()));
  put_tag(b, "data");
  put_u32(b, data_bytes);
  ImaState st;
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::int16_t* s = pcm.data() + k * samples_per_block;
    st.predictor = s[0];
    put_u16(b, static_cast<std::uint16_t>(s[0]));
    b.push_back(static_cast<std::uint8_t>(st.index));
    b.push_back(0);
    for (std::size_t i = 1; i < samples_per_block; i += 2) {
      int nibbles[2];
      for (std::size_t j = 0; j < 2; ++j) {
        // Within the block: its last sample looks no further.
        const std::size_t left = samples_per_block - 1 - (i + j);
        nibbles[j] = ima_encode(st, s + i + j, static_cast<int>(std::min<std::size_t>(left, 1)));
        ima_step(st, nibbles[j]);
      }
      b.push_back(static_cast<std::uint8_t>(nibbles[0] | nibbles[1] << 4));
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!out)
    fail("cannot write " + path);
}

// Ogg Vorbis, mono, variable bit rate at `quality` (-0.1 to 1; oggenc's -q 2 is 0.2), with
// LOOPSTART and LOOPLENGTH comments that make SDL2_mixer loop it over exactly its samples, from
// the last to the first with nothing between. The same bytes on every run: a fixed serial
// number, the samples handed over in fixed blocks, and no comment that changes (the library
// adds its own vendor string, which only another version of libvorbis changes).
void write_ogg_vorbis(const std::vector<std::int16_t>& pcm, float quality,
                      const std::string& path) {
  constexpr int k_serial = 0x4472464d;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, k_rate, quality) != 0)
    fail(path + ": the Vorbis encoder refuses its settings");
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "LOOPSTART", "0");
  vorbis_comment_add_tag(&comment, "LOOPLENGTH", std::to_string(pcm.size()).c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, k_serial);

  std::vector<std::uint8_t> bytes;
  const auto put_page = [&](const ogg_page& page) {
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comment_header, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &comment_header, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &comment_header);
  ogg_stream_packetin(&stream, &codebooks);
  ogg_page page;
  // The headers on pages of their own, as the format asks: the audio starts on a fresh page.
  while (ogg_stream_flush(&stream, &page) != 0)
    put_page(page);

  constexpr std::size_t k_block = 1024;
  for (std::size_t at = 0;; at += k_block) {
    const std::size_t n = std::min(k_block, pcm.size() - std::min(at, pcm.size()));
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i)
        buffer[0][i] = static_cast<float>(pcm[at + i]) / 32768.0f;
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));  // 0: the end of the samples
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0)
          put_page(page);
      }
    }
    if (n == 0)
      break;
  }
  while (ogg_stream_flush(&stream, &page) != 0)
    put_page(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);

  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    fail("cannot write " + path);
}

std::string g_web_dir;  // the page's copies of the sounds, when given

std::string web_path(std::string_view name) {
  return g_web_dir + "/" + std::string(name);
}

// The music: 12 bars of 4/4 at 120 bpm in A minor, exactly 24 seconds.
//   bars 1-8: Am F C G, twice; bars 9-12: Dm F G E, which turns back to Am at the loop point.
// Triangle bass bouncing in octaves on eighths, a quiet 16th-note arpeggio, a pulse-wave lead
// with a dotted-eighth echo, and soft kick, snare and hi-hat.
constexpr double k_bpm = 120.0;
constexpr double k_beat = 60.0 / k_bpm;
constexpr double k_eighth = k_beat / 2.0;
constexpr int k_bars = 12;
constexpr long k_music_samples = static_cast<long>(k_bars * 4 * k_beat * k_rate);

struct Chord {
  int root;                // bass note (MIDI)
  std::array<int, 4> arp;  // arpeggio notes (MIDI)
};

// clang-format off
constexpr std::array<Chord, k_bars> k_chords = {{
    {45, {57, 60, 64, 69}},  // Am
    {41, {57, 60, 65, 69}},  // F
    {48, {55, 60, 64, 67}},  // C
    {43, {55, 59, 62, 67}},  // G
    {45, {57, 60, 64, 69}},  // Am
    {41, {57, 60, 65, 69}},  // F
    {48, {55, 60, 64, 67}},  // C
    {43, {55, 59, 62, 67}},  // G
    {38, {57, 62, 65, 69}},  // Dm
    {41, {57, 60, 65, 69}},  // F
    {43, {55, 59, 62, 67}},  // G
    {40, {56, 59, 64, 68}},  // E
}};

// Lead line: {MIDI note or 0 for a rest, length in eighths}; each bar adds up to 8 eighths.
struct Step { int note; int eighths; };
constexpr Step k_melody[] = {
    {76, 2}, {69, 1}, {72, 1}, {76, 2}, {74, 1}, {72, 1},  // Am
    {72, 3}, {69, 1}, {72, 2}, {74, 2},                    // F
    {76, 2}, {79, 2}, {76, 1}, {74, 1}, {72, 2},           // C
    {74, 4}, {71, 2}, {67, 2},                             // G
    {76, 2}, {81, 2}, {79, 1}, {76, 1}, {72, 2},           // Am
    {77, 2}, {76, 1}, {74, 1}, {72, 2}, {69, 2},           // F
    {67, 1}, {72, 1}, {76, 2}, {79, 2}, {76, 2},           // C
    {74, 6}, {0, 2},                                       // G
    {77, 2}, {76, 1}, {74, 1}, {69, 2}, {74, 2},           // Dm
    {72, 2}, {69, 1}, {72, 1}, {77, 2}, {76, 2},           // F
    {74, 2}, {71, 1}, {74, 1}, {79, 2}, {77, 2},           // G
    {76, 3}, {74, 1}, {71, 2}, {68, 2},                    // E
};
// clang-format on

// Circular feedback echo: runs over the loop several times so the echo state at the loop
// point is the steady state, then keeps the last pass.
std::vector<double> loop_echo(const std::vector<double>& dry, long delay, double feedback,
                              double wet) {
  const long n = static_cast<long>(dry.size());
  std::vector<double> line(dry.size(), 0.0);  // echo signal, indexed circularly
  for (int pass = 0; pass < 6; ++pass) {
    for (long i = 0; i < n; ++i) {
      const long j = ((i - delay) % n + n) % n;
      line[static_cast<size_t>(i)] =
          dry[static_cast<size_t>(j)] + feedback * line[static_cast<size_t>(j)];
    }
  }
  std::vector<double> out(dry.size());
  for (long i = 0; i < n; ++i) {
    out[static_cast<size_t>(i)] = dry[static_cast<size_t>(i)] + wet * line[static_cast<size_t>(i)];
  }
  return out;
}

void make_music() {
  int total_eighths = 0;
  for (const Step& s : k_melody)
    total_eighths += s.eighths;
  if (total_eighths != k_bars * 8)
    fail("melody does not fill the bars");

  const size_t n = static_cast<size_t>(k_music_samples);
  LoopBuffer lead(n), rest(n);
  Noise noise;

  const Voice lead_voice{Wave::Pulse25, 0.006, 0.12, 0.55, 0.06, 0.0};
  Voice lead_with_vibrato = lead_voice;
  lead_with_vibrato.vibrato_cents = 12.0;
  const Voice arp_voice{Wave::Pulse12, 0.002, 0.05, 0.3, 0.03, 0.0};
  const Voice bass_voice{Wave::BassMix, 0.004, 0.08, 0.7, 0.03, 0.0};

  double t = 0.0;
  for (const Step& s : k_melody) {
    const double len = s.eighths * k_eighth;
    if (s.note != 0)
      render_note(lead, lead_with_vibrato, t, len - 0.06, s.note, 0.30);
    t += len;
  }

  for (int bar = 0; bar < k_bars; ++bar) {
    const Chord& c = k_chords[static_cast<size_t>(bar)];
    const double bar_start = bar * 4 * k_beat;
    for (int e = 0; e < 8; ++e) {
      const int note = c.root + ((e % 2 == 1) ? 12 : 0);
      render_note(rest, bass_voice, bar_start + e * k_eighth, k_eighth - 0.04, note, 0.34);
    }
    static constexpr int k_arp_order[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    for (int s = 0; s < 16; ++s) {
      const int note = c.arp[static_cast<size_t>(k_arp_order[s % 8])];
      const double gain = (s % 4 == 0) ? 0.10 : 0.07;
      render_note(rest, arp_voice, bar_start + s * k_eighth / 2.0, k_eighth / 2.0 - 0.035, note,
                  gain);
    }
    for (int beat = 0; beat < 4; ++beat) {
      const double bt = bar_start + beat * k_beat;
      if (beat % 2 == 0)
        render_kick(rest, bt, 0.32);
      if (beat % 2 == 1 && bar >= 4)
        render_snare(rest, noise, bt, 0.16);
      render_hat(rest, noise, bt, 0.10);
      render_hat(rest, noise, bt + k_eighth, 0.18);
    }
  }

  const std::vector<double> lead_wet =
      loop_echo(lead.s, std::lround(0.75 * k_beat * k_rate), 0.35, 0.35);
  std::vector<double> mix(n);
  for (size_t i = 0; i < n; ++i)
    mix[i] = lead_wet[i] + rest.s[i];

  const std::vector<std::int16_t> pcm = to_pcm(mix, 0.5);  // -6 dBFS
  write_wav(pcm, "snd_music.wav");
  if (!g_web_dir.empty())
    write_ogg_vorbis(pcm, 0.2f, web_path("snd_music.ogg"));

  int max_step = 0;
  for (size_t i = 1; i < pcm.size(); ++i)
    max_step = std::max(max_step, std::abs(pcm[i] - pcm[i - 1]));
  const int seam = std::abs(pcm.back() - pcm.front());
  std::printf(
      "snd_music.wav  %zu samples (%.3f s); loop seam |last-first| = %d (%.3f%% of full "
      "scale); largest step inside the loop = %d\n",
      pcm.size(), static_cast<double>(pcm.size()) / k_rate, seam, 100.0 * seam / 32768.0, max_step);
  if (seam > 327)
    fail("music loop seam is not smooth");
}

// Failure sound: a square sweep falling from 880 Hz to 110 Hz with a triangle an octave below,
// quick attack from silence, fast decay, and a fade that reaches zero at the last sample.
void make_fail() {
  const long count = std::lround(0.7 * k_rate);
  std::vector<double> s(static_cast<size_t>(count), 0.0);
  double p1 = 0.0, p2 = 0.0;
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / k_rate;
    const double u = t / 0.7;
    const double hz = 880.0 * std::pow(0.125, std::pow(u, 0.7));
    const double wobble = 1.0 + 0.03 * std::sin(2.0 * k_pi * 11.0 * t);
    const double f1 = hz * wobble;
    const double f2 = 0.5 * hz * wobble;
    const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.22) * (1.0 - u);
    const double v = 0.65 * pulse(p1, f1 / k_rate, 0.5) + 0.5 * triangle(p2);
    s[static_cast<size_t>(i)] = v * env;
    p1 += f1 / k_rate;
    p1 -= std::floor(p1);
    p2 += f2 / k_rate;
    p2 -= std::floor(p2);
  }
  const std::vector<std::int16_t> pcm = to_pcm(s, 0.5);
  write_wav(pcm, "snd_fail.wav");
  // 30,870 samples, 70 blocks of 441.
  if (!g_web_dir.empty())
    write_ima_wav(pcm, 441, web_path("snd_fail.wav"));
  std::printf("snd_fail.wav   %zu samples (%.3f s); first %d, last %d\n", pcm.size(),
              static_cast<double>(pcm.size()) / k_rate, pcm.front(), pcm.back());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Makes the game's sprites, font and sounds into OUTPUT_DIR.", "make_assets"};
  cli.add_option("OUTPUT_DIR", g_out_dir, "where the files go")->required();
  cli.add_option("WEB_OUTPUT_DIR", g_web_dir, "where the page's copies of the sounds go");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : 2;  // the help, or a usage error (status 2, as the game's)
  }

  write_png(make_player(), "spr_player.png");
  write_png(make_lines(), "spr_lines.png");
  write_png(make_gain(), "spr_gain.png");
  write_png(make_font(), "fnt_score.png");
  make_music();
  make_fail();
  return 0;
}
