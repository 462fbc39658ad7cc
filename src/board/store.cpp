/*
 * Runs the board's SQL on a pool of connections that threads can share. A public call borrows one
 * through a Lease, which waits while none is idle and gives it back on the way out. A submission
 * is one transaction that spends the token, checks the name's key, inserts the run, updates the
 * boards and ranks it; a failure on the way rolls it back. make_store hands out a store only after
 * migrate has succeeded, so the other calls can count on the tables.
 */
#include "board/store.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "board/connection.hpp"

namespace board {
namespace {

using schema::Statement;

std::int64_t to_int(const std::string& s) {
  return std::strtoll(s.c_str(), nullptr, 10);
}

// Cells are taken by position, so kTop and kOne have to select these seven columns in this order.
Row row_of(const std::vector<std::string>& cells) {
  Row r;
  r.id = to_int(cells[0]);
  r.name = cells[1];
  r.time = std::strtod(cells[2].c_str(), nullptr);
  r.created_ms = to_int(cells[3]);
  r.code = cells[4];
  r.data = cells[5];
  r.day = cells[6];
  return r;
}

class SqlStore final : public Store {
 public:
  explicit SqlStore(std::vector<std::unique_ptr<Connection>> connections)
      : idle_(std::move(connections)) {}

  bool migrate(std::string& error);
  Stored submit(const Submission& s) override;
  bool top(const BoardKey& board, int limit, std::vector<Row>& rows, std::string& error) override;
  std::optional<Row> run(std::int64_t id, std::string& error) override;
  bool all_ids(std::vector<std::int64_t>& ids, std::string& error) override;

 private:
  // A connection of the pool for the time of one call.
  class Lease {
   public:
    // A method that holds a lease must not call another that takes one: with a single connection
    // in the pool, the second would wait forever.
    explicit Lease(SqlStore& store) : store_(store) {
      std::unique_lock lock(store_.mutex_);
      store_.returned_.wait(lock, [&] { return !store_.idle_.empty(); });
      conn_ = std::move(store_.idle_.back());
      store_.idle_.pop_back();
    }
    // Runs on early returns too, so a transaction has to be ended before the lease goes, or the
    // next borrower would inherit it.
    ~Lease() {
      std::lock_guard lock(store_.mutex_);
      store_.idle_.push_back(std::move(conn_));
      store_.returned_.notify_one();
    }
    Connection* operator->() { return conn_.get(); }

   private:
    SqlStore& store_;
    std::unique_ptr<Connection> conn_;
  };

  Stored submit_in(Connection& c, const Submission& s);

  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

bool SqlStore::migrate(std::string& error) {
  Lease c(*this);
  Result r;
  r.status = Status::ok;
  // Each step under the database's lock for migrations, so that processes starting together
  // take turns.
  for (std::size_t v = 1; r.ok() && v <= schema::kMigrations.size(); ++v) {
    r = c->script(c->begin_migration());
    if (r.ok())
      r = c->script("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    if (r.ok())
      r = c->script("SELECT coalesce(max(version), 0) FROM schema_version");
    // With version 2 recorded, steps 1 and 2 only end their transaction and step 3 is the first to
    // run. The version is read again in each step, as another process may have raised it in
    // between.
    if (r.ok() && !r.rows.empty() && to_int(r.rows[0][0]) >= static_cast<std::int64_t>(v)) {
      r = c->script("COMMIT");
      continue;
    }
    if (r.ok())
      r = c->script(schema::migration(schema::kMigrations[v - 1], c->id_type()));
    if (r.ok())
      r = c->script("INSERT INTO schema_version (version) VALUES (" + std::to_string(v) + ")");
    // The rollback's own result is dropped, so that r still holds the first error for the message
    // below.
    if (r.ok())
      r = c->script("COMMIT");
    else
      c->script("ROLLBACK");
  }
  if (!r.ok())
    error = "database schema: " + r.error;
  return r.ok();
}

Stored failed(Connection& c, const Result& r) {
  c.script("ROLLBACK");
  Stored out;
  out.outcome = Outcome::unavailable;
  out.reason = r.error;
  return out;
}

// The rollback also undoes the token's use, so a player refused for a claimed name or a duplicate
// code can still spend the token.
Stored refused(Connection& c, Outcome why) {
  c.script("ROLLBACK");
  Stored out;
  out.outcome = why;
  return out;
}

Stored SqlStore::submit_in(Connection& c, const Submission& s) {
  Result r = c.script("BEGIN");
  if (!r.ok())
    return failed(c, r);
  r = c.exec(schema::kUseToken, {s.token_id, s.created_ms});
  if (r.status == Status::conflict)
    return refused(c, Outcome::token_used);
  // The claim has to report ok for a name already taken too, since any other status ends in
  // failed(). Reading the key hash back and comparing it then settles who owns the name.
  if (r.ok())
    r = c.exec(schema::kClaimName, {s.name, s.key_hash, s.created_ms});
  if (r.ok())
    r = c.exec(schema::kNameKey, {s.name});
  if (!r.ok() || r.rows.empty())
    return failed(c, r);
  if (r.rows[0][0] != s.key_hash)
    return refused(c, Outcome::name_claimed);
  r = c.exec(schema::kInsertRun,
             {s.data, s.day, std::to_string(s.seed), s.name, s.time,
              static_cast<std::int64_t>(s.frames), s.created_ms, s.code, s.code_hash, s.token_id});
  if (r.status == Status::conflict)
    return refused(c, Outcome::duplicate);
  if (!r.ok() || r.rows.empty())
    return failed(c, r);
  Stored out;
  out.id = to_int(r.rows[0][0]);
  // A daily run counts on its day's board and on the all-time one.
  for (const std::string& day : {s.day, std::string()}) {
    r = c.exec(schema::kKeepBest, {s.data, day, s.name, out.id, s.time});
    if (!r.ok())
      return failed(c, r);
    // For an all-time run both entries of the list are empty, and the second pass would repeat the
    // first.
    if (day.empty())
      break;
  }
  r = c.exec(schema::kRank, {s.data, s.day, s.name, s.time, out.id});
  if (!r.ok() || r.rows.empty())
    return failed(c, r);
  out.rank = to_int(r.rows[0][0]);
  r = c.script("COMMIT");
  if (!r.ok())
    return failed(c, r);
  out.outcome = Outcome::stored;
  return out;
}

Stored SqlStore::submit(const Submission& s) {
  Lease c(*this);
  if (!c->usable())
    return Stored{Outcome::unavailable, 0, 0, "the database is not answering"};
  return submit_in(*c.operator->(), s);
}

bool SqlStore::top(const BoardKey& board, int limit, std::vector<Row>& rows, std::string& error) {
  Lease c(*this);
  Result r;
  if (c->usable())
    r = c->exec(schema::kTop, {board.data, board.day, std::int64_t{limit}});
  else
    r.error = "the database is not answering";
  if (!r.ok()) {
    error = r.error;
    return false;
  }
  rows.clear();
  for (const auto& cells : r.rows)
    rows.push_back(row_of(cells));
  return true;
}

std::optional<Row> SqlStore::run(std::int64_t id, std::string& error) {
  Lease c(*this);
  Result r;
  if (c->usable())
    r = c->exec(schema::kOne, {id});
  else
    r.error = "the database is not answering";
  if (!r.ok()) {
    error = r.error;
    return std::nullopt;
  }
  // Leaves error as it was, so the caller must pass it in empty to tell a missing run from a
  // failure.
  if (r.rows.empty())
    return std::nullopt;
  return row_of(r.rows[0]);
}

bool SqlStore::all_ids(std::vector<std::int64_t>& ids, std::string& error) {
  Lease c(*this);
  Result r = c->exec(schema::kAllIds, {});
  if (!r.ok()) {
    error = r.error;
    return false;
  }
  ids.clear();
  for (const auto& cells : r.rows)
    ids.push_back(to_int(cells[0]));
  return true;
}

}  // namespace

std::unique_ptr<Store> make_store(std::vector<std::unique_ptr<Connection>> connections,
                                  std::string& error) {
  auto store = std::make_unique<SqlStore>(std::move(connections));
  if (!store->migrate(error))
    return nullptr;
  return store;
}

std::unique_ptr<Store> open_store(const std::string& db, int connections, std::string& error) {
  if (db.starts_with("postgresql://") || db.starts_with("postgres://"))
    return open_postgres(db, connections, error);
  return open_sqlite(db, error);
}

}  // namespace board
