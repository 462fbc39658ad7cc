/*
 * Keeps loaded game data in a map by the hash of its game.json and decodes and replays run codes
 * through runs/. A RunToVerify is read first; its seed, data hash and frame count can then be
 * checked cheaply before replay() plays it. The caller passes replay() the data that Games::find
 * gave, together with the hash it was found by.
 */
#include "board/replay.hpp"

#include "app/best_time.hpp"
#include "app/files.hpp"
#include "content/game_data.hpp"
#include "content/load_error.hpp"
#include "game/objects.hpp"
#include "runs/run_code.hpp"

namespace board {

// Defined here because the header only forward-declares GameData, and destroying the map's
// unique_ptrs needs the complete type.
Games::Games() = default;
Games::~Games() = default;

bool Games::load(const std::filesystem::path& dir, std::string& error) {
  std::string json;
  if (!app::read_input_file((dir / "game.json").string(), 64u << 20, json, error))
    return false;
  try {
    auto data =
        std::make_unique<engine::GameData>(content::load_game_data(dir, game::requirements()));
    // Only the text of game.json makes the key, so loading an equal game.json again frees the
    // earlier data and any pointer find() gave to it.
    data_[app::game_data_hash(json)] = std::move(data);
  } catch (const content::LoadError& e) {
    error = e.what();
    return false;
  }
  return true;
}

const engine::GameData* Games::find(std::uint64_t hash) const {
  const auto it = data_.find(hash);
  return it == data_.end() ? nullptr : it->second.get();
}

std::vector<std::uint64_t> Games::hashes() const {
  std::vector<std::uint64_t> out;
  for (const auto& [hash, data] : data_)
    out.push_back(hash);
  return out;
}

RunToVerify::RunToVerify() : run_(std::make_unique<runs::RunCode>()) {}
RunToVerify::~RunToVerify() = default;

bool RunToVerify::read(std::string_view code_or_link, std::string& error) {
  return runs::decode(code_or_link, *run_, error);
}
std::uint64_t RunToVerify::seed() const {
  return run_->seed;
}
std::uint64_t RunToVerify::data() const {
  return run_->data_hash;
}
std::uint64_t RunToVerify::frames() const {
  return run_->frames;
}

Replayed RunToVerify::replay(const engine::GameData& data, std::uint64_t hash) const {
  const runs::Verdict v = runs::verify(*run_, data, hash);
  return Replayed{v.verified, v.best, v.reason};
}

std::string_view code_of(std::string_view code_or_link) {
  return runs::code_of(code_or_link);
}

}  // namespace board
