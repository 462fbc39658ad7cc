#pragma once
// What the board's tests share: real run codes made in process as the game makes its recordings,
// tokens signed with the test's own secret (issued when the test says), and a board served on
// 127.0.0.1 in the test's process, on a real database.

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "board/http.hpp"
#include "board/replay.hpp"
#include "board/service.hpp"
#include "board/store.hpp"
#include "board/token.hpp"
#include "runs/run_code.hpp"

namespace board_test {

inline const std::string kSecret = "the test's secret, 32 characters or more";

// The shipped data's hash, and the boards' games (the shipped data alone).
std::uint64_t shipped_hash();
const board::Games& shipped_games();

// A real run of `frames` frames from `seed`, with keys drawn from `keys` (a player's kind of
// keys: moves and focus, a restart now and then), as the game records it.
runs::RunCode real_run(std::uint64_t seed, std::uint64_t frames, std::uint64_t keys);
std::string real_code(std::uint64_t seed, std::uint64_t frames, std::uint64_t keys);

std::int64_t now_ms();
// A token for the shipped data (or `data`), issued `age_ms` ago, signed with `secret`.
std::string token(std::uint64_t seed, std::int64_t age_ms, const std::string& day = "",
                  const std::string& secret = kSecret, std::uint64_t data = 0);
// A token old enough for any run the tests make (an hour), and young enough to be taken.
std::string ripe_token(std::uint64_t seed, const std::string& day = "");

nlohmann::json submission(const std::string& token, const std::string& code,
                          const std::string& name);

// A board on `db`, served in this process on 127.0.0.1 at a port of its own.
class LocalBoard {
 public:
  explicit LocalBoard(const std::string& db, board::Limits limits = relaxed());
  ~LocalBoard();
  // Limits that let a test send as fast as it likes from one address.
  static board::Limits relaxed();

  int port() const { return http_->port(); }
  board::Store& store() { return *store_; }
  httplib::Client client() const;
  // POST `body` to `path`: the status and the answer's JSON (null when it is not JSON).
  std::pair<int, nlohmann::json> post(const std::string& path, const std::string& body) const;
  std::pair<int, nlohmann::json> get(const std::string& path) const;
  // How many runs are stored.
  std::size_t stored();

 private:
  std::unique_ptr<board::Store> store_;
  std::unique_ptr<board::Service> service_;
  std::unique_ptr<board::HttpServer> http_;
  std::thread thread_;
};

}  // namespace board_test
