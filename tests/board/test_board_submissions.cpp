// Submissions to a board served on 127.0.0.1, on SQLite and on PostgreSQL: a real run is
// re-played and stored with the time the board found; every crafted one is refused with its
// reason, and leaves nothing stored.

#include <gtest/gtest.h>

#include <thread>

#include "databases.hpp"
#include "kit.hpp"

namespace {

using board_test::real_code;
using board_test::real_run;
using board_test::ripe_token;
using board_test::submission;
using nlohmann::json;

// Each test gets its own board on a fresh database, so the counts of stored runs and rows are
// exact.
class Submissions : public testing::TestWithParam<std::string> {
 protected:
  Submissions() : board_(board_test::fresh_database(GetParam())) {}
  board_test::LocalBoard board_;
};

TEST_P(Submissions, ARunFromAStartTokenIsReplayedStoredAndShown) {
  const auto [status, start] = board_.post("/api/start", R"({"daily": true})");
  ASSERT_EQ(status, 200) << start;
  const std::uint64_t seed = start["seed"];
  EXPECT_EQ(start["data"], board::hex16(board_test::shipped_hash()));
  // The run has to be played on the seed in the token, as a run on another seed is refused.
  const runs::RunCode run = real_run(seed, 90, 1);
  // Not before the run could have been played: 90 frames take at least 0.975 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The whole link is sent, not the bare code: the board has to find the code in it, yet give the
  // link back unchanged.
  const std::string link = "https://example.org/driftmark/#run=" + runs::encode(run);
  const auto [posted, answer] =
      board_.post("/api/runs", submission(start["token"], link, "first").dump());
  ASSERT_EQ(posted, 201) << answer;
  // The replay is deterministic, so the time the board finds equals the one computed here to the
  // last bit, also after its way through JSON.
  EXPECT_EQ(answer["time"].get<double>(), run.best);
  EXPECT_EQ(answer["rank"], 1);
  EXPECT_GE(answer["key"].get<std::string>().size(), 16u);  // the name's key, handed back

  const std::string day = start["day"];
  const std::string data = start["data"];
  // The token was a daily one, so the run must be on that day's board and on the all-time board.
  for (const std::string& query : {"?data=" + data + "&day=" + day, "?data=" + data}) {
    const auto [got, rows] = board_.get("/api/board" + query);
    ASSERT_EQ(got, 200) << query;
    ASSERT_EQ(rows["runs"].size(), 1u) << query;
    EXPECT_EQ(rows["runs"][0]["run"], link);  // as it was sent
    EXPECT_EQ(rows["runs"][0]["name"], "first");
    EXPECT_EQ(rows["runs"][0]["time"].get<double>(), run.best);
    EXPECT_EQ(rows["runs"][0]["date"], day);
  }
  const auto [got, one] = board_.get("/api/runs/" + std::to_string(answer["id"].get<int>()));
  EXPECT_EQ(got, 200);
  EXPECT_EQ(one["name"], "first");
  EXPECT_EQ(board_.get("/api/runs/999999").first, 404);
}

// Codes edited after the run was played, each under a token for its own seed.
std::string edited(const runs::RunCode& good, void (*edit)(runs::RunCode&)) {
  // Works on a copy, so `good` stays usable for the next case. The change is encoded anew, which
  // leaves a well-formed code whose content is wrong, so the refusal has to come from a later
  // check than decoding.
  runs::RunCode c = good;
  edit(c);
  return runs::encode(c);
}

// One key a frame later, where the next event is later still (the events stay in order).
void move_a_key(runs::RunCode& c) {
  // With events at frames 10 and 12 the first moves to 11; with 10 and 11 it is passed over, as
  // both would fall on one frame. The code stays unchanged if no two neighbours are more than a
  // frame apart.
  for (std::size_t i = 0; i + 1 < c.events.size(); ++i)
    if (c.events[i + 1].frame > c.events[i].frame + 1) {
      c.events[i].frame += 1;
      return;
    }
}

// One submission to refuse: `what` names the case in a failure message, `body` is posted as it is,
// and `reason` need only be a part of the error text.
struct Crafted {
  const char* what;
  std::string body;
  int status;
  const char* reason;
};

// An hour and a frame (or, with `one_less`, an hour exactly), made offline: never played.
runs::RunCode offline_hour(bool one_less) {
  // 60 * 60 * 60 + 1 is 216001 frames, an hour at 60 a second and one more. The run has no key
  // events, just a check at each multiple of kCheckEvery and one at the last frame. With
  // `one_less` that last check goes too, so the final one left sits on frame 216000 only while
  // kCheckEvery divides it.
  runs::RunCode hour;
  hour.seed = 5;
  hour.data_hash = board_test::shipped_hash();
  hour.frames = 60 * 60 * 60 + 1;
  for (std::uint64_t f = runs::kCheckEvery; f < hour.frames; f += runs::kCheckEvery)
    hour.checks.push_back({f, f, 0});
  hour.checks.push_back({hour.frames, 1, 0});
  if (one_less) {
    hour.frames -= 1;
    hour.checks.pop_back();
  }
  return hour;
}

// Every crafted submission of a good run (`good`, already stored under the token `used`).
std::vector<Crafted> crafted(const runs::RunCode& good, const std::string& used) {
  // Each body has one flaw and is otherwise in order, so that the check meant to catch it is the
  // one that answers. A claimed name, for instance, comes with a new run and an unused token, or
  // the refusal could be for the duplicate instead. The ages are in milliseconds: `good` has 1200
  // frames, which at the 0.975 s for 90 frames given above need 13 s, so a token 5000 old is too
  // young for it, while an hour-long run is refused even with a token a minute old.
  const std::string code = runs::encode(good);
  const runs::RunCode hour = offline_hour(false), just_an_hour = offline_hour(true);
  return {
      {"a key moved a frame", submission(ripe_token(77), edited(good, move_a_key), "cheat").dump(),
       422, "does not replay"},
      {"an edited seed, with a token for it",
       submission(ripe_token(78), edited(good, [](runs::RunCode& c) { c.seed = 78; }), "cheat")
           .dump(),
       422, "does not replay"},
      {"an edited seed, under the run's token",
       submission(ripe_token(77), edited(good, [](runs::RunCode& c) { c.seed = 78; }), "cheat")
           .dump(),
       422, "another seed"},
      {"an edited time",
       submission(ripe_token(77), edited(good, [](runs::RunCode& c) { c.best += 1; }), "cheat")
           .dump(),
       422, "does not replay"},
      {"another data hash",
       submission(ripe_token(77), edited(good, [](runs::RunCode& c) { c.data_hash ^= 1; }), "cheat")
           .dump(),
       422, "another game data"},
      {"a token for a data the board does not keep",
       submission(board_test::token(77, 3600000, "", board_test::kSecret, 1), code, "cheat").dump(),
       403, "no board"},
      {"a truncated code", submission(ripe_token(77), code.substr(0, code.size() / 2), "c").dump(),
       422, "run code"},
      {"a 16 MiB body", submission(ripe_token(77), std::string(16 << 20, 'A'), "big").dump(), 413,
       "too large"},
      {"a run longer than an hour", submission(ripe_token(5), runs::encode(hour), "c").dump(), 422,
       "too long"},
      {"an hour-long run made offline",
       submission(board_test::token(5, 60000), runs::encode(just_an_hour), "c").dump(), 422,
       "sooner than it could have been played"},
      {"a run sent sooner than playable",
       submission(board_test::token(77, 5000), code, "quick").dump(), 422, "sooner"},
      {"a token used twice", submission(used, real_code(77, 600, 9), "again").dump(), 409,
       "token already used"},
      {"the same run again", submission(ripe_token(77), code, "again").dump(), 409,
       "already on the board"},
      {"a token signed with another secret",
       submission(board_test::token(77, 3600000, "", "another secret, 32 characters long"), code,
                  "c")
           .dump(),
       403, "bad token"},
      {"an expired token", submission(board_test::token(77, 3 * 3600000 + 60000), code, "c").dump(),
       403, "token expired"},
      {"a claimed name without its key",
       submission(ripe_token(79), real_code(79, 300, 3), "honest").dump(), 403, "name is taken"},
      {"an empty name", submission(ripe_token(77), code, "").dump(), 400, "bad name"},
      {"a name of 25 characters", submission(ripe_token(77), code, std::string(25, 'n')).dump(),
       400, "bad name"},
      {"a name with a control character", submission(ripe_token(77), code, "a\nb").dump(), 400,
       "bad name"},
      {"not JSON", "{\"token\": ", 400, "JSON object"},
  };
}

TEST_P(Submissions, EveryCraftedSubmissionIsRefusedWithItsReasonAndNothingStored) {
  const runs::RunCode good = real_run(77, 1200, 2);
  // Moving a key needs events to choose from, so a run with hardly any would make that case
  // meaningless.
  ASSERT_GT(good.events.size(), 10u);
  const std::string code = runs::encode(good);
  const std::string used = ripe_token(77);
  // Stored first, because three of the cases rest on it: the used token, the run already on the
  // board and the name "honest", claimed with a key that the later submission does not have.
  ASSERT_EQ(board_.post("/api/runs", submission(used, code, "honest").dump()).first, 201);

  for (const Crafted& c : crafted(good, used)) {
    const auto [status, answer] = board_.post("/api/runs", c.body);
    EXPECT_EQ(status, c.status) << c.what << ": " << answer;
    // Stops the test here, since reading the error as a string from an answer of another shape
    // would throw.
    ASSERT_TRUE(answer.is_object() && answer["error"].is_string()) << c.what;
    EXPECT_NE(answer["error"].get<std::string>().find(c.reason), std::string::npos)
        << c.what << ": " << answer;
    // A refusal must tell the client neither the signing secret nor where the board keeps its
    // files.
    EXPECT_EQ(answer.dump().find(board_test::kSecret), std::string::npos) << c.what;
    EXPECT_EQ(answer.dump().find("/tmp"), std::string::npos) << c.what;
  }
  // The one run is the good one from the start.
  EXPECT_EQ(board_.stored(), 1u);
}

TEST_P(Submissions, NamesWithHtmlOrSqlAreStoredAndReturnedAsGiven) {
  const std::vector<std::string> names = {"<img src=x onerror=f()>", "x'); DROP TABLE runs;--",
                                          "\"quoted\" & Zoë ✓"};
  std::uint64_t seed = 100;
  std::vector<std::int64_t> ids;
  for (const std::string& name : names) {
    // A seed for each name makes three different runs, so none is refused as a duplicate.
    ++seed;
    const auto [status, answer] = board_.post(
        "/api/runs", submission(ripe_token(seed), real_code(seed, 200, seed), name).dump());
    ASSERT_EQ(status, 201) << name << ": " << answer;
    const auto [got, row] = board_.get("/api/runs/" + std::to_string(answer["id"].get<int>()));
    // The name comes back unescaped: making it fit for HTML is left to whoever shows it.
    EXPECT_EQ(row["name"], name);
  }
  const auto [got, rows] =
      board_.get("/api/board?data=" + board::hex16(board_test::shipped_hash()));
  ASSERT_EQ(rows["runs"].size(), names.size());
  // The order depends on the times the runs reached, so each name is looked up and not compared by
  // position.
  for (const json& r : rows["runs"])
    EXPECT_NE(std::find(names.begin(), names.end(), r["name"]), names.end()) << r;
}

// Three different runs under one name, each with its own token, so the key alone decides: the same
// key is accepted again, another one gets 403.
TEST_P(Submissions, ANameIsKeptByItsKey) {
  const std::string key = "the player's own key, made by the page";
  json first = submission(ripe_token(1), real_code(1, 200, 1), "kept");
  first["key"] = key;
  ASSERT_EQ(board_.post("/api/runs", first.dump()).first, 201);
  json again = submission(ripe_token(2), real_code(2, 200, 2), "kept");
  again["key"] = key;
  const auto [status, answer] = board_.post("/api/runs", again.dump());
  EXPECT_EQ(status, 201) << answer;
  EXPECT_FALSE(answer.contains("key"));  // the page has it already
  again = submission(ripe_token(3), real_code(3, 200, 3), "kept");
  again["key"] = "someone else's key, long enough";
  EXPECT_EQ(board_.post("/api/runs", again.dump()).first, 403);
}

INSTANTIATE_TEST_SUITE_P(Db, Submissions, testing::Values("sqlite", "postgres"));

}  // namespace
