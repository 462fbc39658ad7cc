// The PostgreSQL back end, through libpq: a pool of connections, each with every statement
// prepared on it; a connection that broke (the server restarted) connects again when next used.

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "board/connection.hpp"
#include "board/store.hpp"

namespace board {
namespace {

// libpq's messages can name the socket's path or the host; a person is told the kind of fault.
std::string reason_of(PGconn* conn) {
  if (!conn || PQstatus(conn) != CONNECTION_OK)
    return "the database is not answering";
  return "the database refused the change";
}

class PgConnection final : public Connection {
 public:
  explicit PgConnection(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  ~PgConnection() override { PQfinish(conn_); }

  bool connect();
  Result exec(schema::Statement s, const std::vector<Param>& params) override;
  Result script(std::string_view sql) override;
  bool usable() override { return (conn_ && PQstatus(conn_) == CONNECTION_OK) || connect(); }
  std::string_view id_type() const override { return "BIGSERIAL PRIMARY KEY"; }
  std::string_view begin_migration() const override {
    // One migration at a time among all processes on this database.
    return "BEGIN; SELECT pg_advisory_xact_lock(7210419)";
  }

 private:
  Result result_of(PGresult* res);
  void prepare();

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  bool prepared_ = false;
};

bool PgConnection::connect() {
  PQfinish(conn_);
  conn_ = PQconnectdb(conninfo_.c_str());
  if (PQstatus(conn_) != CONNECTION_OK)
    return false;
  // Quiet notices (IF NOT EXISTS ...) and exact doubles back.
  PQclear(PQexec(conn_, "SET client_min_messages = warning; SET extra_float_digits = 3"));
  prepare();
  return true;
}

void PgConnection::prepare() {
  // Before the schema is made, statements on its tables cannot be prepared yet: the first use
  // after the migration prepares them, on the same session (a transaction begun stays).
  PQclear(PQexec(conn_, "DEALLOCATE ALL"));
  prepared_ = true;
  for (int s = 0; s < schema::kStatementCount && prepared_; ++s) {
    const std::string name = "s" + std::to_string(s);
    const std::string sql(schema::kStatements[s]);
    PGresult* res = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
    prepared_ = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
  }
}

Result PgConnection::result_of(PGresult* res) {
  Result r;
  const ExecStatusType st = PQresultStatus(res);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
    r.status = Status::ok;
    const int rows = PQntuples(res), cols = PQnfields(res);
    for (int i = 0; i < rows; ++i) {
      auto& row = r.rows.emplace_back();
      for (int j = 0; j < cols; ++j)
        row.emplace_back(PQgetvalue(res, i, j), static_cast<std::size_t>(PQgetlength(res, i, j)));
    }
  } else {
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    r.status = state && std::strcmp(state, "23505") == 0 ? Status::conflict : Status::failed;
    r.error = reason_of(conn_);
  }
  PQclear(res);
  return r;
}

Result PgConnection::exec(schema::Statement s, const std::vector<Param>& params) {
  if (!prepared_)
    prepare();
  if (!prepared_) {
    Result r;
    r.error = reason_of(conn_);
    return r;
  }
  std::vector<std::string> text;
  text.reserve(params.size());
  for (const Param& p : params) {
    if (const auto* n = std::get_if<std::int64_t>(&p))
      text.push_back(std::to_string(*n));
    else if (const auto* d = std::get_if<double>(&p)) {
      std::array<char, 32> buf;
      std::snprintf(buf.data(), buf.size(), "%.17g", *d);
      text.emplace_back(buf.data());
    } else
      text.push_back(std::get<std::string>(p));
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const std::string& t : text) {
    values.push_back(t.c_str());
    lengths.push_back(static_cast<int>(t.size()));
  }
  const std::string name = "s" + std::to_string(s);
  return result_of(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                  values.data(), lengths.data(), nullptr, 0));
}

Result PgConnection::script(std::string_view sql) {
  const std::string text(sql);
  return result_of(PQexec(conn_, text.c_str()));
}

}  // namespace

std::unique_ptr<Store> open_postgres(const std::string& conninfo, int connections,
                                     std::string& error) {
  std::vector<std::unique_ptr<Connection>> pool;
  for (int i = 0; i < std::max(connections, 1); ++i) {
    auto conn = std::make_unique<PgConnection>(conninfo);
    if (!conn->connect()) {
      error = "the database cannot be reached";
      return nullptr;
    }
    pool.push_back(std::move(conn));
  }
  return make_store(std::move(pool), error);
}

}  // namespace board
