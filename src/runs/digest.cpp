#include "runs/digest.hpp"

#include <cstring>

namespace runs {

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9u;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5u;

inline std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
inline std::uint64_t round(std::uint64_t acc, std::uint64_t in) {
  return rotl(acc + in * kP2, 31) * kP1;
}
inline std::uint64_t merge(std::uint64_t h, std::uint64_t v) {
  return (h ^ round(0, v)) * kP1 + kP4;
}

// The bits of a number as stored (memcpy: emscripten's C++ library has no std::bit_cast), every
// NaN as the one quiet NaN: the sign and payload of a NaN made by arithmetic are the processor's
// (WebAssembly leaves them to the machine it runs on), and the trace writes every NaN as null.
inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return v == v ? b : 0x7FF8000000000000u;
}
inline std::uint32_t bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return v == v ? b : 0x7FC00000u;
}
// Two 32-bit halves in one word, the first in the low bits.
inline std::uint64_t pair(std::uint32_t low, std::uint32_t high) {
  return low | (std::uint64_t{high} << 32);
}
inline std::uint64_t pair(float low, float high) {
  return pair(bits(low), bits(high));
}
inline std::uint64_t pair(std::int32_t low, std::int32_t high) {
  return pair(static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high));
}

// The words of an instance before its object's variables.
constexpr std::size_t kInstanceWords = 7 + engine::kAlarmCount / 2;
static_assert(engine::kAlarmCount % 2 == 0);

}  // namespace

std::uint64_t word_hash(const std::uint64_t* w, std::size_t n) {
  const std::uint64_t* const end = w + n;
  std::uint64_t h;
  if (n >= 4) {
    std::uint64_t v1 = kP1 + kP2, v2 = kP2, v3 = 0, v4 = 0 - kP1;
    for (; end - w >= 4; w += 4) {
      v1 = round(v1, w[0]);
      v2 = round(v2, w[1]);
      v3 = round(v3, w[2]);
      v4 = round(v4, w[3]);
    }
    h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
    h = merge(merge(merge(merge(h, v1), v2), v3), v4);
  } else {
    h = kP5;
  }
  h += static_cast<std::uint64_t>(n) * 8;
  for (; w < end; ++w)
    h = rotl(h ^ round(0, *w), 27) * kP1 + kP4;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

std::size_t frame_words(const engine::Engine& e, std::uint64_t first,
                        std::vector<std::uint64_t>& out) {
  const engine::ObjectTable& table = e.table();
  const std::vector<int>& sounds = e.sounds_started();
  // Room for every instance, the destroyed ones still listed among them.
  std::size_t room = 11 + sounds.size();
  for (std::size_t o = 0; o < table.size(); ++o)
    room += e.instances_of(static_cast<int>(o)).size() * (kInstanceWords + table[o].vars.size());
  if (out.size() < room)
    out.resize(room);
  std::uint64_t* p = out.data();
  *p++ = first;
  *p++ = e.frame();
  *p++ = bits(e.speed());
  *p++ = bits(e.globals().stam);
  *p++ = pair(static_cast<std::uint32_t>(e.room_index()),
              static_cast<std::uint32_t>(e.change()) | (e.fullscreen() ? 0x100u : 0u));
  for (std::uint64_t s : e.random().state())
    *p++ = s;
  *p++ = sounds.size();
  for (int s : sounds)
    *p++ = static_cast<std::uint32_t>(s);
  std::uint64_t* const count = p++;
  std::uint64_t live = 0;
  for (std::size_t o = 0; o < table.size(); ++o) {
    const std::vector<engine::VarField>& vars = table[o].vars;
    for (const engine::Instance* i : e.instances_of(static_cast<int>(o))) {
      if (i->destroyed)
        continue;
      ++live;
      p[0] = static_cast<std::uint64_t>(i->rest().id);
      p[1] = pair(std::int32_t{i->object}, std::int32_t{i->sprite});
      p[2] = pair(i->x, i->y);
      p[3] = pair(i->hspeed, i->vspeed);
      p[4] = pair(i->image_xscale, i->image_yscale);
      p[5] = pair(static_cast<std::uint32_t>(i->rest().image_blend), i->visible ? 1u : 0u);
      p[6] = bits(i->rest().depth);
      const engine::Alarms alarms = i->alarms();
      for (std::size_t a = 0; a < alarms.size(); a += 2)
        p[7 + a / 2] = pair(alarms[a], alarms[a + 1]);
      p += kInstanceWords;
      for (const engine::VarField& f : vars)
        *p++ = bits(f.get(*i));
    }
  }
  *count = live;
  return static_cast<std::size_t>(p - out.data());
}

}  // namespace runs
