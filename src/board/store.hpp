#pragma once
// Where the board keeps its runs: one small interface, one schema (versioned, migrated at open)
// and two back ends, SQLite (a file) and PostgreSQL. Every statement is prepared; a token is used
// once by a unique key, a run's code is kept as it was sent with its hash unique, a name is
// claimed by the hash of its key, and each player keeps one row on each board: their best.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {

// An accepted run, as the service hands it to the store: everything already checked.
struct Submission {
  std::string token_id;  // the token's own id: used once
  std::string data;      // the game data's hash, 16 hexadecimal digits
  std::string day;       // "YYYY-MM-DD" for a daily board, empty for the all-time board only
  std::uint64_t seed = 0;
  std::string name;       // as given
  std::string key_hash;   // hex SHA-256 of the name's key
  std::string code;       // the run as sent
  std::string code_hash;  // hex SHA-256 of the code
  double time = 0;        // the best time the replay found
  std::uint64_t frames = 0;
  std::int64_t created_ms = 0;  // when it was accepted, Unix time in milliseconds
};

enum class Outcome {
  stored,
  token_used,    // the token was used before
  name_claimed,  // the name is another key's
  duplicate,     // this very code was stored before
  unavailable,   // the database failed: nothing was stored, try again later
};

struct Stored {
  Outcome outcome = Outcome::unavailable;
  std::int64_t id = 0;
  std::int64_t rank = 0;  // on the submission's own board (its day's, else all-time)
  std::string reason;     // for unavailable: one line without paths or secrets
};

struct Row {
  std::int64_t id = 0;
  std::string name;
  double time = 0;
  std::int64_t created_ms = 0;
  std::string code;
  std::string data;
  std::string day;
};

// A board: a game data's all-time runs (day empty), or one day's.
struct BoardKey {
  std::string data;
  std::string day;
};

class Store {
 public:
  virtual ~Store() = default;
  // Stores an accepted run in one transaction: all of it or nothing.
  virtual Stored submit(const Submission& s) = 0;
  // The best `limit` rows of a board, best first, ties to the earlier run. False with a reason
  // when the database failed.
  virtual bool top(const BoardKey& board, int limit, std::vector<Row>& rows,
                   std::string& error) = 0;
  // One run by its id; nullopt with an empty error when there is none.
  virtual std::optional<Row> run(std::int64_t id, std::string& error) = 0;
  // Every stored run's id (for tests and checks of a database after a fault).
  virtual bool all_ids(std::vector<std::int64_t>& ids, std::string& error) = 0;
};

// Opens (and migrates) the store `db` names: "postgresql://..." or "postgres://..." for
// PostgreSQL, anything else a SQLite file. `connections`: how many at once (PostgreSQL; SQLite
// keeps one). Null with a reason when it cannot be opened.
std::unique_ptr<Store> open_store(const std::string& db, int connections, std::string& error);
std::unique_ptr<Store> open_sqlite(const std::string& file, std::string& error);
std::unique_ptr<Store> open_postgres(const std::string& conninfo, int connections,
                                     std::string& error);

}  // namespace board
