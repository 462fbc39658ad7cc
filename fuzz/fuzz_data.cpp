// Arbitrary bytes into the data-file loader. The input is game.json, optionally followed by a
// zero byte, a byte that picks one asset file, and that file's new contents:
//
//   <game.json text> \0 <slot> <asset bytes>
//
// The asset files sit in a directory of our own, copied once from the shipped data (with the
// long music replaced by the short failure sound, so each run stays quick). The loader must load
// or refuse with one LoadError of one line; any other exception, crash or hang is a fault.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/game_data.hpp"
#include "game/objects.hpp"

namespace {

namespace fs = std::filesystem;

struct Slot {
  const char* name;
  const char* source;  // the shipped file it starts as
  std::string bytes;
};

std::vector<Slot> g_slots = {
    {"spr_player.png", "spr_player.png", {}}, {"spr_lines.png", "spr_lines.png", {}},
    {"spr_gain.png", "spr_gain.png", {}},     {"fnt_score.png", "fnt_score.png", {}},
    {"snd_music.wav", "snd_fail.wav", {}},    {"snd_fail.wav", "snd_fail.wav", {}}};
fs::path g_dir;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& p, const char* data, std::size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fs::temp_directory_path() / ("driftmark-fuzz-" + std::to_string(getpid()));
  fs::create_directories(g_dir);
  for (Slot& s : g_slots) {
    s.bytes = read(fs::path(DRIFTMARK_DATA_DIR) / s.source);
    write(g_dir / s.name, s.bytes.data(), s.bytes.size());
  }
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  std::size_t json_size = 0;
  while (json_size < size && text[json_size] != '\0')
    ++json_size;
  const std::string json(text, json_size);

  Slot* replaced = nullptr;
  if (json_size + 1 < size) {
    replaced = &g_slots[static_cast<unsigned char>(text[json_size + 1]) % g_slots.size()];
    write(g_dir / replaced->name, text + json_size + 2, size - json_size - 2);
  }
  try {
    content::parse_game_data(json, g_dir, game::requirements());
  } catch (const content::LoadError& e) {
    const std::string message = e.what();
    if (message.empty() || message.find('\n') != std::string::npos)
      __builtin_trap();  // the message is one line
  }
  if (replaced != nullptr)
    write(g_dir / replaced->name, replaced->bytes.data(), replaced->bytes.size());
  return 0;
}
