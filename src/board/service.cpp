/*
 * Takes a run from token to stored row in three calls. start() signs a token that carries the
 * seed, the game data and, for a daily run, the day; check() holds a submission against that token
 * and builds a Pending without touching the store; the caller replays it and passes the result to
 * finish(), which stores it. board() and one() only read. The store and the games are held by
 * reference and must outlive the service.
 */
#include "board/service.hpp"

#include <charconv>

#include "board/crypto.hpp"
#include "board/token.hpp"
#include "runs/base64url.hpp"

namespace board {
namespace {

using nlohmann::json;

// The body as a JSON object, or nothing.
std::optional<json> object_of(const std::string& body) {
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return std::nullopt;
  return j;
}

// A string field; nothing when it is missing or not a string.
std::optional<std::string> text_field(const json& j, const char* name) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

json row_json(const Row& r) {
  return json{{"id", r.id},
              {"name", r.name},
              {"time", r.time},
              {"date", day_of(r.created_ms)},
              {"run", r.code},
              {"data", r.data},
              {"day", r.day.empty() ? json(nullptr) : json(r.day)}};
}

}  // namespace

Answer refusal(int status, const std::string& why) {
  return Answer{status, {{"error", why}}, 0};
}

// Decodes the UTF-8 by hand and counts code points, not bytes. For "é", bytes C3 A9, n is 2, the
// lead byte's mask 0x7f >> 2 leaves 3, and (3 << 6) | 0x29 gives U+00E9: one character.
bool valid_name(std::string_view name) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size(); ++chars) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte's high bits give the sequence's length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > name.size())
      return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cc = static_cast<unsigned char>(name[i + k]);
      if ((cc >> 6) != 2)
        return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast refuses overlong forms: C0 AF decodes to 0x2f, below the 0x80 that two bytes must
    // reach. Surrogates, both control ranges and the line and paragraph separators are refused
    // too.
    if (cp < kLeast[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp < 0x20 ||
        (cp >= 0x7f && cp < 0xa0) || cp == 0x2028 || cp == 0x2029)
      return false;
    i += n;
  }
  return chars >= 1 && chars <= kMaxNameChars;
}

Service::Service(Store& store, const Games& games, std::string secret, Limits limits,
                 std::function<std::int64_t()> now_ms)
    : store_(store),
      games_(games),
      secret_(std::move(secret)),
      limits_(limits),
      now_ms_(std::move(now_ms)) {}

Answer Service::start(const std::string& body) {
  const std::optional<json> j = object_of(body);
  if (!j)
    return refusal(400, "the body must be a JSON object");
  Token t;
  t.issued_ms = now_ms_();
  t.id = new_token_id();
  const auto data = text_field(*j, "data");
  const auto daily = j->find("daily");
  if (daily != j->end() && !daily->is_boolean())
    return refusal(400, "daily must be true or false");
  const bool is_daily = daily != j->end() && daily->get<bool>();
  if (data) {
    if (!parse_hex16(*data, t.data) || !games_.find(t.data))
      return refusal(400, "no board for that game data");
  } else if (games_.hashes().size() == 1) {
    t.data = games_.hashes().front();  // the one game data this board keeps
  } else {
    return refusal(400, "data: the game data's hash, 16 hexadecimal digits");
  }
  if (is_daily) {
    // The day is that of the token's issue, and check() copies it from the token, so a run started
    // before midnight and sent after it stays on the earlier day's board.
    t.day = day_of(t.issued_ms);
    t.seed = daily_seed(t.day, t.data);
  } else {
    const std::string r = random_bytes(8);
    for (unsigned char c : r)
      t.seed = (t.seed << 8) | c;
    t.seed &= kSeedMask;
  }
  json out{{"token", sign_token(t, secret_)}, {"seed", t.seed}, {"data", hex16(t.data)}};
  out["day"] = t.day.empty() ? json(nullptr) : json(t.day);
  return Answer{200, out, 0};
}

// The token is verified before any of its fields is used, and the run's own header is compared
// with it before the caller spends time on a replay. Bad input gets 400, a bad token 403 and an
// unacceptable run 422.
std::variant<Answer, Pending> Service::check(const std::string& body) {
  const std::optional<json> j = object_of(body);
  if (!j)
    return refusal(400, "the body must be a JSON object");
  const auto token = text_field(*j, "token");
  const auto code = text_field(*j, "run");
  const auto name = text_field(*j, "name");
  if (!token || !code || !name)
    return refusal(400, "token, run and name are needed, each a string");
  if (!valid_name(*name))
    return refusal(400, "bad name: 1 to 24 printable characters");
  const auto key = text_field(*j, "key");
  // contains() tells a missing key, which means a new one is made below, from a key that is null
  // or a number, which is refused.
  if (j->contains("key") && (!key || key->size() < 16 || key->size() > 128))
    return refusal(400, "bad key: 16 to 128 characters");
  Token t;
  std::string error;
  if (!read_token(*token, secret_, t, error))
    return refusal(403, error);
  const std::int64_t now = now_ms_();
  if (now - t.issued_ms > limits_.token_life_ms)
    return refusal(403, "token expired");
  // An issue time up to 60 seconds ahead of this clock is accepted, as after a small clock
  // correction.
  if (t.issued_ms > now + 60'000)
    return refusal(403, "bad token");
  const engine::GameData* data = games_.find(t.data);
  if (!data)
    return refusal(403, "no board for the token's game data");
  auto run = std::make_shared<RunToVerify>();
  if (!run->read(*code, error))
    return refusal(422, error);
  if (run->data() != t.data)
    return refusal(422, "the run was played on another game data");
  if (run->seed() != t.seed)
    return refusal(422, "the run was played with another seed");
  if (run->frames() > limits_.max_frames)
    return refusal(422, "the run is too long for this board");
  // For 3600 frames, a minute of play, at least 3600 * 0.65 / 60 * 1000 = 39000 ms must have
  // passed since the token was issued.
  if (static_cast<double>(now - t.issued_ms) <
      static_cast<double>(run->frames()) * kMinWallPerFrame * 1000)
    return refusal(422, "the run was sent sooner than it could have been played");
  Pending p;
  Submission& s = p.submission;
  s.token_id = t.id;
  s.data = hex16(t.data);
  s.day = t.day;
  s.seed = t.seed;
  s.name = *name;
  p.new_key = !key;
  // 18 random bytes make 24 base64url characters, within the 16 to 128 accepted above, so the
  // player can send this key back later. The submission carries only its hash.
  p.key = key ? *key : runs::base64url(random_bytes(18));
  s.key_hash = hex(sha256(p.key));
  s.code = *code;
  // Hashing the bare code gives a link and the code inside it the same hash, so the same run sent
  // both ways counts as a duplicate.
  s.code_hash = hex(sha256(code_of(*code)));
  s.frames = run->frames();
  s.created_ms = now;
  p.run = std::move(run);
  // Borrowed from games_, so the loaded data must stay in place until the replay is done.
  p.data = data;
  p.data_hash = t.data;
  return p;
}

Answer Service::finish(Pending& p, const Replayed& replayed) {
  if (!replayed.verified)
    return refusal(422, "the run does not replay: " + replayed.reason);
  // The time stored is the one the replay found. It must be set before submit(), as check() leaves
  // it unset.
  p.submission.time = replayed.best;
  const Stored st = store_.submit(p.submission);
  switch (st.outcome) {
    case Outcome::stored: {
      json out{{"id", st.id}, {"time", replayed.best}, {"rank", st.rank}};
      // The one time a generated key is told to the player; without it the name cannot be used
      // again.
      if (p.new_key)
        out["key"] = p.key;
      return Answer{201, out, 0};
    }
    case Outcome::token_used:
      return refusal(409, "token already used");
    case Outcome::duplicate:
      return refusal(409, "this run is already on the board");
    case Outcome::name_claimed:
      return refusal(403, "the name is taken: its key is needed");
    case Outcome::unavailable:
      break;
  }
  Answer a = refusal(503, "the board cannot store runs now: " + st.reason);
  a.retry_after = 2;
  return a;
}

Answer Service::board(const std::string& data, const std::string& day) {
  std::uint64_t hash = 0;
  if (!parse_hex16(data, hash))
    return refusal(400, "data: the game data's hash, 16 hexadecimal digits");
  if (!day.empty() && !valid_day(day))
    return refusal(400, "day: YYYY-MM-DD");
  std::vector<Row> rows;
  std::string error;
  // Printing the parsed hash with hex16 gives the spelling that check() put in the submission. An
  // empty day selects the board of runs that are not daily.
  if (!store_.top(BoardKey{hex16(hash), day}, kTopRows, rows, error)) {
    Answer a = refusal(503, "the board cannot be read now: " + error);
    a.retry_after = 2;
    return a;
  }
  json runs = json::array();
  for (const Row& r : rows)
    runs.push_back(row_json(r));
  return Answer{200, {{"runs", runs}}, 0};
}

Answer Service::one(const std::string& id) {
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  // The whole id must be a positive number: "12x" stops before its end, and an empty or
  // overflowing one sets ec. All get the same 404 as an unknown run.
  if (ec != std::errc() || end != id.data() + id.size() || n <= 0)
    return refusal(404, "no such run");
  std::string error;
  const std::optional<Row> row = store_.run(n, error);
  // No row has two meanings: with an error text the read failed and may be tried again, without
  // one the run does not exist.
  if (!row && !error.empty()) {
    Answer a = refusal(503, "the board cannot be read now: " + error);
    a.retry_after = 2;
    return a;
  }
  if (!row)
    return refusal(404, "no such run");
  return Answer{200, row_json(*row), 0};
}

}  // namespace board
