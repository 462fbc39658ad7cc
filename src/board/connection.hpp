#pragma once
// What the store needs of a database connection, for both back ends: the statements of
// schema.hpp, prepared once, run with typed parameters; plain text for transactions and
// migrations. The store's logic (store.cpp) is written once on top of it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "board/schema.hpp"

namespace board {

using Param = std::variant<std::int64_t, double, std::string>;

enum class Status {
  ok,
  conflict,  // a unique key refused the row
  failed,    // anything else: the database is not there, full, or broken
};

struct Result {
  Status status = Status::failed;
  // Each cell as text; a double with the digits that read back to the same value.
  std::vector<std::vector<std::string>> rows;
  std::string error;  // for failed: one line, without paths
  bool ok() const { return status == Status::ok; }
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Result exec(schema::Statement s, const std::vector<Param>& params) = 0;
  // Statements without parameters: BEGIN, COMMIT, ROLLBACK, a migration.
  virtual Result script(std::string_view sql) = 0;
  // Whether the connection still works; if not, one try to connect again (and prepare again).
  virtual bool usable() = 0;
  // How a migration spells a row id, and the statement that serialises migrations between
  // processes, run first in a migration's transaction (empty where BEGIN IMMEDIATE does it).
  virtual std::string_view id_type() const = 0;
  virtual std::string_view begin_migration() const = 0;
};

class Store;
// A store over these connections (one at a time is used by each call).
std::unique_ptr<Store> make_store(std::vector<std::unique_ptr<Connection>> connections,
                                  std::string& error);

}  // namespace board
