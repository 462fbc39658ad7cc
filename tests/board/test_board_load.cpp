// The board under load and through faults, on 127.0.0.1 only, bounded in count and time: every
// run acknowledged with 201 is stored exactly once and the board's order is right, after a stream
// of clients, a SIGKILL, PostgreSQL stopped and started, and SQLite on a full disk; and two
// processes share one PostgreSQL, a token used on one refused on the other.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "databases.hpp"
#include "kit.hpp"
#include "process.hpp"
#include "skip_outside_ci.hpp"
#include "stream.hpp"

namespace {

using board_test::Sent;
using board_test::Stream;
using Clock = std::chrono::steady_clock;

// Waits (up to `seconds`) until `done` holds.
template <typename F>
bool wait_for(F done, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Every acknowledged run is in `db` as it was sent, nothing stored is other than sent, and the
// board holds each player's best, best first, ties to the earlier run.
void expect_all_there(const std::string& db, const std::map<std::int64_t, Sent>& acknowledged,
                      const std::vector<Sent>& sent) {
  std::string error;
  auto store = board::open_store(db, 1, error);
  ASSERT_TRUE(store) << error;
  for (const auto& [id, run] : acknowledged) {
    const auto row = store->run(id, error);
    ASSERT_TRUE(row) << "run " << id << " acknowledged, not stored " << error;
    EXPECT_EQ(row->code, run.code);
    EXPECT_EQ(row->name, run.name);
  }
  std::map<std::string, const Sent*> by_code;
  for (const Sent& s : sent)
    by_code[s.code] = &s;
  std::vector<std::int64_t> ids;
  ASSERT_TRUE(store->all_ids(ids, error)) << error;
  std::map<std::string, double> best;
  for (std::int64_t id : ids) {
    const auto row = store->run(id, error);
    ASSERT_TRUE(row);
    ASSERT_TRUE(by_code.count(row->code)) << "run " << id << " was never sent";
    best[row->name] = std::max(best[row->name], row->time);
  }
  std::vector<board::Row> top;
  ASSERT_TRUE(store->top({board::hex16(board_test::shipped_hash()), ""}, 100, top, error));
  ASSERT_EQ(top.size(), std::min<std::size_t>(best.size(), 100));
  for (std::size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(top[i].time, best[top[i].name]) << top[i].name;
    if (i > 0) {
      EXPECT_TRUE(top[i - 1].time > top[i].time ||
                  (top[i - 1].time == top[i].time && top[i - 1].id < top[i].id))
          << i;
    }
  }
}

class Load : public testing::TestWithParam<std::string> {};

TEST_P(Load, ClientsSubmittingTogetherAreEachStoredOnceInOrder) {
  const std::string db = board_test::fresh_database(GetParam());
  const auto runs = board_test::runs_to_send(240, 600, 30, 1000);
  board_test::LocalBoard board(db);
  Stream stream(board.port(), runs, 8);
  // Bounded: every run, or 60 seconds.
  EXPECT_TRUE(wait_for([&] { return stream.done(); }, 60));
  stream.stop();
  EXPECT_EQ(stream.twice(), 0);
  EXPECT_EQ(stream.acknowledged().size(), runs.size());
  expect_all_there(db, stream.acknowledged(), runs);
}

TEST_P(Load, ASigkillDuringAStreamLosesNothingAcknowledged) {
  const std::string db = board_test::fresh_database(GetParam());
  const auto runs = board_test::runs_to_send(200, 600, 20, 2000);
  auto first = std::make_unique<board_test::BoardProcess>(db);
  Stream stream(first->port(), runs, 8);
  ASSERT_TRUE(wait_for([&] { return stream.acknowledged().size() >= 40; }, 30));
  first->kill(SIGKILL);
  const std::size_t before = stream.acknowledged().size();
  board_test::BoardProcess second(db);
  stream.redirect(second.port());
  EXPECT_TRUE(wait_for([&] { return stream.done(); }, 60));
  stream.stop();
  EXPECT_GT(stream.acknowledged().size(), before);  // the stream went on after the restart
  EXPECT_EQ(stream.twice(), 0);
  expect_all_there(db, stream.acknowledged(), runs);
}

INSTANTIATE_TEST_SUITE_P(Db, Load, testing::Values("sqlite", "postgres"));

TEST(Faults, PostgresStoppedAndStartedUnderLoadAnswers503ThenRecovers) {
  const std::string db = board_test::fresh_database("postgres");
  const auto runs = board_test::runs_to_send(300, 600, 20, 3000);
  board_test::LocalBoard board(db);
  Stream stream(board.port(), runs, 6);
  ASSERT_TRUE(wait_for([&] { return stream.acknowledged().size() >= 30; }, 30));
  ASSERT_TRUE(board_test::pg("crash"));
  EXPECT_TRUE(wait_for([&] { return stream.count(503) >= 20; }, 20));
  const std::size_t while_down = stream.acknowledged().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(stream.acknowledged().size(), while_down);  // nothing acknowledged while down
  ASSERT_TRUE(board_test::pg("start"));
  EXPECT_TRUE(wait_for([&] { return stream.done(); }, 60));
  stream.stop();
  EXPECT_GT(stream.acknowledged().size(), while_down);
  expect_all_there(db, stream.acknowledged(), runs);
}

TEST(Faults, SqliteOnAFullDiskAnswers503WithAReasonAndLosesNothing) {
  const std::string dir = board_test::temp_dir() + "/tiny";
  std::filesystem::create_directories(dir);
  // CI runs as root: there a tmpfs that cannot be mounted is a failure, not a skip.
  if (geteuid() != 0)
    GTEST_SKIP() << "a tmpfs of its own needs root";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m") != 0)
    DRIFTMARK_SKIP_OUTSIDE_CI("no tmpfs mounted as root: " << std::strerror(errno));
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};
  const std::string db = dir + "/board.sqlite";
  const auto runs = board_test::runs_to_send(60, 600, 10, 4000);
  std::map<std::int64_t, Sent> acknowledged;
  {
    board_test::LocalBoard board(db);
    const auto send = [&](const Sent& run) {
      nlohmann::json body =
          board_test::submission(board_test::ripe_token(run.seed), run.code, run.name);
      body["key"] = run.name + "'s key for the tests";
      const auto [status, answer] = board.post("/api/runs", body.dump());
      if (status == 201)
        acknowledged[answer["id"].get<std::int64_t>()] = run;
      return std::make_pair(status, answer);
    };
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(send(runs[static_cast<std::size_t>(i)]).first, 201);
    {  // The rest of the disk taken.
      std::ofstream filler(dir + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size()))
        ;
    }
    int full = 0;
    for (int i = 10; i < 40; ++i) {
      const auto [status, answer] = send(runs[static_cast<std::size_t>(i)]);
      if (status == 503) {
        ++full;
        EXPECT_NE(answer["error"].get<std::string>().find("full"), std::string::npos) << answer;
        EXPECT_EQ(answer.dump().find(dir), std::string::npos);
      }
    }
    EXPECT_GT(full, 0);
    std::filesystem::remove(dir + "/filler");
    for (int i = 40; i < 60; ++i) {
      const auto [status, answer] = send(runs[static_cast<std::size_t>(i)]);
      EXPECT_EQ(status, 201) << answer;
    }
  }
  expect_all_there(db, acknowledged, runs);
}

TEST(Faults, SigtermAndSigintStopTheBoardWithStatusZero) {
  for (const int signal : {SIGTERM, SIGINT}) {
    board_test::BoardProcess board(board_test::fresh_database("sqlite"));
    const int status = board.kill(signal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << ": " << status;
  }
}

TEST(Faults, TwoProcessesOnOnePostgresShareTokensAndBoards) {
  const std::string db = board_test::fresh_database("postgres");
  board_test::BoardProcess a(db), b(db);
  const auto runs = board_test::runs_to_send(40, 300, 40, 5000);
  // Each token sent to both at once, each time with another run: one of them takes it.
  for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
    const std::string token = board_test::ripe_token(runs[i].seed);
    const std::string other = board_test::real_code(runs[i].seed, 300, 99 + i);
    std::vector<int> statuses(2);
    const auto send = [&](int port, const std::string& code, const std::string& name) {
      nlohmann::json body = board_test::submission(token, code, name);
      body["key"] = name + "'s key for the tests";
      httplib::Client c("127.0.0.1", port);
      const auto r = c.Post("/api/runs", body.dump(), "application/json");
      return r ? r->status : 0;
    };
    std::thread to_b([&] { statuses[1] = send(b.port(), other, "b"); });
    statuses[0] = send(a.port(), runs[i].code, "a");
    to_b.join();
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{201, 409})) << i;
  }
  // What one stored, the other shows.
  httplib::Client c("127.0.0.1", b.port());
  const auto r = c.Get("/api/board?data=" + board::hex16(board_test::shipped_hash()));
  ASSERT_TRUE(r);
  EXPECT_EQ(nlohmann::json::parse(r->body)["runs"].size(), 2u);  // "a" and "b", a best each
}

}  // namespace
