// The SQLite back end: one file in WAL mode, every commit synced before it is acknowledged.

#include <sqlite3.h>

#include <array>
#include <cstdio>

#include "board/connection.hpp"
#include "board/store.hpp"

namespace board {
namespace {

// A reason for a person, without the file's name: SQLite's own words, the full disk and the
// read-only file told plainly.
std::string reason_of(sqlite3* db, int rc) {
  // Extended result codes carry the primary code in their low byte: SQLITE_IOERR_WRITE, 778, is
  // 0x30a and masks to 10, SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return "the database's disk is full";
    case SQLITE_READONLY:
      return "the database cannot be written";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the database is busy";
    case SQLITE_IOERR:
      return "the database could not be read or written";
    default:
      return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  }
}

// Doubles are printed with 17 significant digits so that they read back exactly; SQLite's own text
// conversion keeps fewer. NULL becomes an empty string.
std::string cell_text(sqlite3_stmt* st, int col) {
  if (sqlite3_column_type(st, col) == SQLITE_FLOAT) {
    std::array<char, 32> buf;
    std::snprintf(buf.data(), buf.size(), "%.17g", sqlite3_column_double(st, col));
    return buf.data();
  }
  const unsigned char* text = sqlite3_column_text(st, col);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(st, col)))
              : std::string();
}

class SqliteConnection final : public Connection {
 public:
  // Statements go first, because sqlite3_close refuses to close while any is left. Finalizing a
  // slot never prepared, still null, does nothing.
  ~SqliteConnection() override {
    for (sqlite3_stmt* st : statements_)
      sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  bool open(const std::string& file, std::string& error);
  Result exec(schema::Statement s, const std::vector<Param>& params) override;
  Result script(std::string_view sql) override;
  bool usable() override { return true; }
  std::string_view id_type() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }
  // IMMEDIATE takes the write lock at once, so a second process waits here instead of starting the
  // same migration alongside.
  std::string_view begin_migration() const override { return "BEGIN IMMEDIATE"; }

 private:
  Result failure(int rc) {
    Result r;
    // The mask makes every kind of constraint failure a conflict, for example
    // SQLITE_CONSTRAINT_UNIQUE, 2067, which is 0x813 and masks to 19.
    r.status = (rc & 0xff) == SQLITE_CONSTRAINT ? Status::conflict : Status::failed;
    r.error = reason_of(db_, rc);
    return r;
  }

  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, schema::kStatementCount> statements_{};
};

bool SqliteConnection::open(const std::string& file, std::string& error) {
  // NOMUTEX leaves out SQLite's locking on the connection, so only one thread at a time may use
  // it. A failed open can still leave a handle, which the destructor closes.
  int rc =
      sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_extended_result_codes(db_, 1);
  if (rc == SQLITE_OK)
    rc = sqlite3_busy_timeout(db_, 5000);
  Result r;
  // Foreign keys are normally off and are switched on for each connection; without this the
  // schema's REFERENCES would not be enforced.
  if (rc == SQLITE_OK)
    r = script("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
  if (rc != SQLITE_OK || !r.ok()) {
    error = "the database cannot be opened: " + (rc != SQLITE_OK ? reason_of(db_, rc) : r.error);
    return false;
  }
  return true;
}

Result SqliteConnection::exec(schema::Statement s, const std::vector<Param>& params) {
  // A reference to the slot, so preparing fills the cache. A failed prepare leaves it null and the
  // next call tries again, as when the tables did not exist yet.
  sqlite3_stmt*& st = statements_[s];
  if (!st) {
    // Prepared once, the first time; SQLite numbers parameters ?1, ?2...
    std::string sql(schema::kStatements[s]);
    for (char& c : sql)
      if (c == '$')
        c = '?';
    const int rc =
        sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK)
      return failure(rc);
  }
  // SQLite refuses to bind to a statement that is in the middle of a run, so the reset comes
  // before the new values.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    if (const auto* n = std::get_if<std::int64_t>(&params[i]))
      sqlite3_bind_int64(st, at, *n);
    else if (const auto* d = std::get_if<double>(&params[i]))
      sqlite3_bind_double(st, at, *d);
    else {
      const std::string& t = std::get<std::string>(params[i]);
      // SQLITE_STATIC makes no copy: the text stays in params, which outlives the stepping below,
      // and the next call clears the bindings before it steps.
      sqlite3_bind_text(st, at, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    }
  }
  Result r;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto& row = r.rows.emplace_back();
    for (int col = 0; col < sqlite3_column_count(st); ++col)
      row.push_back(cell_text(st, col));
  }
  // Reset at once, not at the next use, so that the idle statement holds no read lock. rc keeps
  // the outcome of the last step; on failure the rows gathered so far are dropped.
  sqlite3_reset(st);
  if (rc != SQLITE_DONE)
    return failure(rc);
  r.status = Status::ok;
  return r;
}

Result SqliteConnection::script(std::string_view sql) {
  Result r;
  char* message = nullptr;
  const std::string text(sql);
  // Rows of all the script's statements are gathered in one Result, through the void pointer, with
  // NULL as an empty string. Execution stops at the first error, and what ran earlier stays unless
  // the script's transaction is rolled back.
  const int rc = sqlite3_exec(
      db_, text.c_str(),
      [](void* out, int n, char** cells, char**) {
        auto& row = static_cast<Result*>(out)->rows.emplace_back();
        for (int i = 0; i < n; ++i)
          row.emplace_back(cells[i] ? cells[i] : "");
        return 0;
      },
      &r, &message);
  sqlite3_free(message);
  if (rc != SQLITE_OK)
    return failure(rc);
  r.status = Status::ok;
  return r;
}

}  // namespace

// The pool holds a single connection, so the store has just this one for its reads and writes.
std::unique_ptr<Store> open_sqlite(const std::string& file, std::string& error) {
  auto conn = std::make_unique<SqliteConnection>();
  if (!conn->open(file, error))
    return nullptr;
  std::vector<std::unique_ptr<Connection>> pool;
  pool.push_back(std::move(conn));
  return make_store(std::move(pool), error);
}

}  // namespace board
