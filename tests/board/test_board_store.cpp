// The board's storage, on SQLite and on a real PostgreSQL: what is kept, what a unique key
// refuses (leaving nothing behind), and the order of a board.

#include <gtest/gtest.h>

#include <thread>

#include "board/store.hpp"
#include "databases.hpp"

namespace {

using board::Outcome;

// Each test runs once per backend, the parameter naming which, and starts from a database of its
// own, so ids and ranks never carry over from another test.
class Store : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db_ = board_test::fresh_database(GetParam());
    std::string error;
    store_ = board::open_store(db_, 4, error);
    ASSERT_TRUE(store_) << error;
  }

  // A submission of its own token and code.
  board::Submission run(const std::string& name, double time, const std::string& day = "") {
    board::Submission s;
    // The counter makes the token, code and code hash of each call differ, so two submissions
    // collide only where a test makes them. The key hash follows from the name instead, so later
    // runs of one name count as the same player's.
    ++n_;
    s.token_id = "token" + std::to_string(n_);
    s.data = "00112233aabbccdd";
    s.day = day;
    s.seed = 9007199254740991;
    s.name = name;
    s.key_hash = "key of " + name;
    s.code = "1code" + std::to_string(n_);
    s.code_hash = "hash" + std::to_string(n_);
    s.time = time;
    s.frames = 600;
    s.created_ms = 1798934400000 + n_;
    return s;
  }

  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> out;
    std::string error;
    EXPECT_TRUE(store_->all_ids(out, error)) << error;
    return out;
  }

  // The board as "name time" strings, best first, so a whole board compares in one line.
  // std::to_string writes six decimals, so 20 reads "20.000000". An empty `day` asks for the
  // all-time board.
  std::vector<std::string> board(const std::string& day = "") {
    std::vector<board::Row> rows;
    std::string error;
    EXPECT_TRUE(store_->top({"00112233aabbccdd", day}, 100, rows, error)) << error;
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(r.name + " " + std::to_string(r.time));
    return out;
  }

  std::string db_;
  std::unique_ptr<board::Store> store_;
  int n_ = 0;
};

TEST_P(Store, KeepsARunAsItCameAndReadsItBackExactly) {
  const std::vector<std::string> names = {"<b onmouseover=alert(1)>x</b>",
                                          "'); DROP TABLE runs; --", "Zoë 🚀"};
  for (const std::string& name : names) {
    board::Submission s = run(name, 12.350000000000007);
    // This is not a code that could be replayed: the store keeps the text as it is given, and
    // checking a run is done before it gets here.
    s.code = "https://example.org/play#run=1" + name;  // as sent, a link
    const board::Stored st = store_->submit(s);
    ASSERT_EQ(st.outcome, Outcome::stored) << st.reason;
    std::string error;
    const auto row = store_->run(st.id, error);
    ASSERT_TRUE(row) << error;
    EXPECT_EQ(row->name, name);
    EXPECT_EQ(row->code, s.code);
    // EXPECT_EQ compares doubles exactly, so a column or a text conversion that rounds the time
    // would fail here.
    EXPECT_EQ(row->time, 12.350000000000007);  // bit for bit
    EXPECT_EQ(row->created_ms, s.created_ms);
  }
  std::string error;
  // An id that is not there gives no row and an empty error, which is how a caller tells a missing
  // run from a failed read.
  EXPECT_FALSE(store_->run(999999, error));
  EXPECT_EQ(error, "");
}

TEST_P(Store, EachPlayerKeepsTheirBestAndTiesGoToTheEarlierRun) {
  const std::vector<std::pair<std::string, double>> runs = {{"ann", 10}, {"bob", 20}, {"ann", 15},
                                                            {"ann", 12}, {"cy", 20},  {"dee", 5}};
  // The place of the player just after each submission. ann's 10 and bob's 20 each lead when they
  // come; ann's 15 is second to bob, and her 12 leaves her second. cy's 20 ties with bob's but
  // came later, so 2; dee's 5 is behind bob, cy and ann, so 4.
  const std::vector<std::int64_t> ranks = {1, 1, 2, 2, 2, 4};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const board::Stored st = store_->submit(run(runs[i].first, runs[i].second));
    ASSERT_EQ(st.outcome, Outcome::stored) << st.reason;
    EXPECT_EQ(st.rank, ranks[i]) << i;
  }
  EXPECT_EQ(board(), (std::vector<std::string>{"bob 20.000000", "cy 20.000000", "ann 15.000000",
                                               "dee 5.000000"}));
  EXPECT_EQ(ids().size(), runs.size());  // every run is kept; the board shows each best
}

TEST_P(Store, ADailyRunCountsOnItsDayAndOnTheAllTimeBoard) {
  ASSERT_EQ(store_->submit(run("ann", 8, "2027-01-03")).outcome, Outcome::stored);
  ASSERT_EQ(store_->submit(run("bob", 9)).outcome, Outcome::stored);
  EXPECT_EQ(board("2027-01-03"), (std::vector<std::string>{"ann 8.000000"}));
  EXPECT_EQ(board(), (std::vector<std::string>{"bob 9.000000", "ann 8.000000"}));
  EXPECT_EQ(board("2027-01-04"), (std::vector<std::string>{}));
}

// Each case spoils one field of an otherwise new submission, so a single unique key is at stake.
// Then a good run is sent, to show that the refusal rolled back whatever it had written.
TEST_P(Store, WhatAUniqueKeyRefusesLeavesNothingBehind) {
  const board::Submission first = run("ann", 10);
  ASSERT_EQ(store_->submit(first).outcome, Outcome::stored);
  struct Case {
    const char* what;
    std::function<void(board::Submission&)> edit;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"token used twice", [&](auto& s) { s.token_id = first.token_id; }, Outcome::token_used},
      {"the same code again", [&](auto& s) { s.code_hash = first.code_hash; }, Outcome::duplicate},
      {"a claimed name, another key", [](auto& s) { s.key_hash = "not ann's"; },
       Outcome::name_claimed},
  };
  for (const Case& c : cases) {
    board::Submission s = run("ann", 50);
    c.edit(s);
    EXPECT_EQ(store_->submit(s).outcome, c.outcome) << c.what;
    // Not even the token: it may still be used for a run that is stored.
    s = run("ann", 1);
    // run() has just raised n_, so n_ - 1 is the number of the submission before it. In the second
    // case that one is token4, refused for its code hash, and the run numbered 5 is now stored
    // under token4.
    s.token_id = "token" + std::to_string(n_ - 1);
    EXPECT_EQ(store_->submit(s).outcome, Outcome::stored) << c.what;
  }
  // The refused runs had a time of 50 and would lead the board if one had been kept; the retries
  // have 1, below ann's first 10.
  EXPECT_EQ(board(), (std::vector<std::string>{"ann 10.000000"}));
  EXPECT_EQ(ids().size(), 1 + cases.size());
}

TEST_P(Store, OpeningAgainKeepsEverythingAndMigratesNothingTwice) {
  ASSERT_EQ(store_->submit(run("ann", 10)).outcome, Outcome::stored);
  // The first store is closed before the database is opened again, so what is read next comes from
  // the database and not from the old object.
  store_.reset();
  std::string error;
  store_ = board::open_store(db_, 2, error);
  ASSERT_TRUE(store_) << error;
  EXPECT_EQ(board(), (std::vector<std::string>{"ann 10.000000"}));
}

TEST_P(Store, ConcurrentSubmissionsAreEachStoredOnce) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<board::Submission> all;
  // Made before the threads start, because run() changes n_ without a lock. The 200 runs use 13
  // names.
  for (int i = 0; i < kThreads * kEach; ++i)
    all.push_back(run("p" + std::to_string(i % 13), i % 37));
  std::vector<std::thread> threads;
  std::atomic<int> stored{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own slice of `all`: thread 0 sends 0 to 24, thread 7 sends 175 to 199.
      for (int i = 0; i < kEach; ++i)
        stored +=
            store_->submit(all[static_cast<std::size_t>(t * kEach + i)]).outcome == Outcome::stored;
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(stored, kThreads * kEach);
  EXPECT_EQ(ids().size(), all.size());
  EXPECT_EQ(board().size(), 13u);
}

INSTANTIATE_TEST_SUITE_P(Db, Store, testing::Values("sqlite", "postgres"));

}  // namespace
