#pragma once
// The one place where the board reads run codes and plays them again: through runs/, the same
// decoder and verifier as the game's and the page's.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
struct GameData;
}
namespace runs {
struct RunCode;
}

namespace board {

// The game data the board keeps boards for, by the hash of each game.json; only the directories
// it was given.
class Games {
 public:
  Games();
  ~Games();
  // Loads a data directory. False with a reason when it cannot be loaded.
  bool load(const std::filesystem::path& dir, std::string& error);
  const engine::GameData* find(std::uint64_t hash) const;
  std::vector<std::uint64_t> hashes() const;

 private:
  std::map<std::uint64_t, std::unique_ptr<engine::GameData>> data_;
};

struct Replayed {
  bool verified = false;
  double best = 0;  // the best time the replay itself found
  std::string reason;
};

// A run code read, before any of it is played.
class RunToVerify {
 public:
  RunToVerify();
  ~RunToVerify();
  // A code or a link holding one. False with a one-line reason when it cannot be read.
  bool read(std::string_view code_or_link, std::string& error);
  std::uint64_t seed() const;
  std::uint64_t data() const;
  std::uint64_t frames() const;
  // Plays the run in process on `data` and compares it with what the code says.
  Replayed replay(const engine::GameData& data, std::uint64_t hash) const;

 private:
  std::unique_ptr<runs::RunCode> run_;
};

// The code itself of a code or a link.
std::string_view code_of(std::string_view code_or_link);

}  // namespace board
