/*
 * Plays the real game in process to make run codes, signs tokens to go with them, and serves a
 * board to send both to. A run goes from seeded random keys through the recorder and the script
 * parser to from_recording, which replays it before a test gets the code. LocalBoard hands its
 * store to the service and the service to the HTTP server, which runs on a thread of its own until
 * the destructor stops it.
 */
#include "kit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "app/best_time.hpp"
#include "app/replay.hpp"
#include "engine/keyboard.hpp"
#include "record/input_script.hpp"
#include "sim/files.hpp"
#include "sim/harness.hpp"

namespace board_test {

std::uint64_t shipped_hash() {
  static const std::uint64_t hash =
      app::game_data_hash(sim::read_file(std::string(DRIFTMARK_DATA_DIR) + "/game.json"));
  return hash;
}

const board::Games& shipped_games() {
  // Loaded once and kept until the process ends; a failed load throws, and the next call tries
  // again.
  static const board::Games* games = [] {
    auto* g = new board::Games;
    std::string error;
    if (!g->load(DRIFTMARK_DATA_DIR, error))
      throw std::runtime_error(error);
    return g;
  }();
  return *games;
}

namespace {

std::vector<app::KeyEvent> player_keys(std::uint64_t seed, std::uint64_t frames) {
  static constexpr int kKeys[] = {'W', 'A', 'S', 'D', engine::vk::space};
  std::mt19937_64 rng(seed);
  bool down[5] = {};
  std::vector<app::KeyEvent> events;
  for (std::uint64_t f = 1; f <= frames; ++f) {
    // At 60 frames a second, one chance in 15 a frame is about four changes a second, and one in
    // 900 a restart every 15 seconds. `down` makes each key's events alternate, down first.
    if (rng() % 15 == 0) {
      const std::size_t k = rng() % 5;
      events.push_back(
          {f, down[k] ? app::KeyEvent::Kind::up : app::KeyEvent::Kind::down, kKeys[k]});
      down[k] = !down[k];
    }
    if (rng() % 900 == 0)
      events.push_back({f, app::KeyEvent::Kind::tap, 'R'});
  }
  return events;
}

}  // namespace

runs::RunCode real_run(std::uint64_t seed, std::uint64_t frames, std::uint64_t keys) {
  app::ScriptInput input(player_keys(keys, frames));
  app::Recorder recorder(input, seed, false, false, 64u << 20);
  sim::Harness game(std::nullopt, {.input = &recorder.input()}, seed);
  app::FrameHash hash;
  // The hook has to be in place before the first frame, since it passes every frame's end to the
  // recorder; its first flag turns true at the run's last frame.
  game.engine().on_frame_end = [&](const engine::Engine& e) {
    recorder.frame_end(e, hash, e.frame() == frames, false);
  };
  game.frames(static_cast<int>(frames));
  app::Script script;
  runs::RunCode run;
  std::string error;
  if (!app::parse_script(recorder.finish(frames), script, error) ||
      !runs::from_recording(script, sim::shipped_data(), shipped_hash(), run, error))
    throw std::runtime_error("no run code: " + error);
  return run;
}

std::string real_code(std::uint64_t seed, std::uint64_t frames, std::uint64_t keys) {
  return runs::encode(real_run(seed, frames, keys));
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string token(std::uint64_t seed, std::int64_t age_ms, const std::string& day,
                  const std::string& secret, std::uint64_t data) {
  board::Token t;
  t.day = day;
  // 0 stands for the shipped data's hash.
  t.data = data ? data : shipped_hash();
  t.seed = seed;
  t.issued_ms = now_ms() - age_ms;
  t.id = board::new_token_id();
  return board::sign_token(t, secret);
}

std::string ripe_token(std::uint64_t seed, const std::string& day) {
  return token(seed, 3600 * 1000, day);
}

nlohmann::json submission(const std::string& token, const std::string& code,
                          const std::string& name) {
  return {{"token", token}, {"run", code}, {"name", name}};
}

board::Limits LocalBoard::relaxed() {
  board::Limits l;
  l.rate = 1e6;
  l.burst = 1e6;
  l.workers = 2;
  return l;
}

LocalBoard::LocalBoard(const std::string& db, board::Limits limits) {
  std::string error;
  store_ = board::open_store(db, 8, error);
  if (!store_)
    throw std::runtime_error(error);
  service_ = std::make_unique<board::Service>(*store_, shipped_games(), kSecret, limits,
                                              [] { return board_test::now_ms(); });
  http_ = std::make_unique<board::HttpServer>(*service_, "");
  // Port 0 lets the system pick a free port. Binding comes before the thread starts, so a failure
  // throws here with no thread to join.
  if (!http_->bind("127.0.0.1", 0, error))
    throw std::runtime_error(error);
  thread_ = std::thread([this] { http_->run(); });
}

LocalBoard::~LocalBoard() {
  // stop() must come first: join() waits for run() to return, and a thread still joinable when
  // destroyed would end the process.
  http_->stop();
  thread_.join();
}

httplib::Client LocalBoard::client() const {
  httplib::Client c("127.0.0.1", port());
  c.set_read_timeout(30, 0);
  c.set_connection_timeout(5, 0);
  return c;
}

namespace {
std::pair<int, nlohmann::json> answer(const httplib::Result& r) {
  // Status 0 means that no answer came at all. A body that is not JSON gives a discarded value,
  // not an exception.
  if (!r)
    return {0, nullptr};
  return {r->status, nlohmann::json::parse(r->body, nullptr, false)};
}
}  // namespace

std::pair<int, nlohmann::json> LocalBoard::post(const std::string& path,
                                                const std::string& body) const {
  return answer(client().Post(path.c_str(), body, "application/json"));
}

std::pair<int, nlohmann::json> LocalBoard::get(const std::string& path) const {
  return answer(client().Get(path.c_str()));
}

std::size_t LocalBoard::stored() {
  std::vector<std::int64_t> ids;
  std::string error;
  EXPECT_TRUE(store_->all_ids(ids, error)) << error;
  return ids.size();
}

}  // namespace board_test
