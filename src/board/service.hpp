#pragma once
// What the board answers, apart from HTTP: tokens to start with, runs checked, played again and
// stored, and the boards read back. Every answer is a status and a JSON body; a refusal's body is
// {"error": "why"}, in words that never hold the secret or a path.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "board/replay.hpp"
#include "board/store.hpp"

namespace board {

struct Limits {
  std::size_t max_body = 64 * 1024;                 // bytes of a request's body
  std::uint64_t max_frames = 60 * 60 * 60;          // an hour at 60 frames a second
  std::int64_t token_life_ms = 3 * 60 * 60 * 1000;  // a token's use-by, from its issue
  int workers = 0;                                  // re-plays at once (0: one a core)
  int queue = 64;     // re-plays waiting beyond those; more are answered 503
  double rate = 20;   // requests a second from one address, on average
  double burst = 60;  // requests one address may send at once
  int timeout_s = 5;  // reading a request, writing an answer, and an idle connection
  int threads = 32;   // connections served at once
};

// A run takes at least this long to play, for each frame: 0.65 of its 1/60 s (a token younger
// than that for a run's frames did not see the run played).
inline constexpr double kMinWallPerFrame = 0.65 / 60;
inline constexpr int kTopRows = 100;
inline constexpr std::size_t kMaxNameChars = 24;

struct Answer {
  int status = 200;
  nlohmann::json body;
  int retry_after = 0;  // seconds, with a 503
};

// A submission whose checks passed, ready for its re-play and then the store.
struct Pending {
  Submission submission;
  std::shared_ptr<RunToVerify> run;
  const engine::GameData* data = nullptr;
  std::uint64_t data_hash = 0;
  bool new_key = false;
  std::string key;  // the key handed back, for a new name without one
};

// Whether `name` may be shown on a board: 1 to 24 characters of valid UTF-8, none a control.
bool valid_name(std::string_view name);

class Service {
 public:
  // `now_ms`: the clock (Unix time in milliseconds).
  Service(Store& store, const Games& games, std::string secret, Limits limits,
          std::function<std::int64_t()> now_ms);

  Answer start(const std::string& body);
  // A submission's checks before its re-play: a refusal, or what to re-play and store.
  std::variant<Answer, Pending> check(const std::string& body);
  // After the re-play: the refusal, or the run stored.
  Answer finish(Pending& p, const Replayed& replayed);
  Answer board(const std::string& data, const std::string& day);
  Answer one(const std::string& id);
  const Limits& limits() const { return limits_; }

 private:
  Store& store_;
  const Games& games_;
  std::string secret_;
  Limits limits_;
  std::function<std::int64_t()> now_ms_;
};

Answer refusal(int status, const std::string& why);

}  // namespace board
