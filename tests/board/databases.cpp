/*
 * Gives a test a database name of its own, out of two folders under /tmp that one static object
 * owns: one for SQLite files, one for a PostgreSQL server. The first call that needs the server
 * starts it, and later calls share it. When the process exits, the static's destructor stops the
 * server before it deletes the folders.
 */
#include "databases.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace board_test {
namespace {

std::string make_temp() {
  std::string name = "/tmp/driftmark-board.XXXXXX";
  if (!mkdtemp(name.data()))
    throw std::runtime_error("no temporary folder");
  return name;
}

struct Folders {
  std::string temp = make_temp();
  std::string pg;
  ~Folders() {
    if (!pg.empty()) [[maybe_unused]]
      const int status =
          std::system(("bash " DRIFTMARK_PG_SH " stop " + pg + " >/dev/null 2>&1").c_str());
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    if (!pg.empty())
      std::filesystem::remove_all(pg, ec);
  }
};

Folders& folders() {
  static Folders f;
  return f;
}

}  // namespace

std::string temp_dir() {
  return folders().temp;
}

bool pg(const std::string& command) {
  const std::size_t space = command.find(' ');
  const std::string cmd = command.substr(0, space);
  // `rest` keeps its leading space, so "createdb t41_2" runs as "createdb DIR t41_2".
  const std::string rest = space == std::string::npos ? "" : command.substr(space);
  return std::system(("bash " DRIFTMARK_PG_SH " " + cmd + " " + postgres_dir() + rest).c_str()) ==
         0;
}

const std::string& postgres_dir() {
  Folders& f = folders();
  if (f.pg.empty()) {
    f.pg = make_temp();
    const std::string sh = "bash " DRIFTMARK_PG_SH " ";
    if (std::system((sh + "init " + f.pg).c_str()) != 0 ||
        std::system((sh + "start " + f.pg).c_str()) != 0)
      throw std::runtime_error("the test's PostgreSQL server did not start (see " + f.pg + ")");
  }
  return f.pg;
}

std::string fresh_database(const std::string& kind) {
  static std::atomic<int> count{0};
  // The process id keeps apart test binaries that run at once, the counter the calls within one:
  // process 41's second name is t41_2.
  const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++count);
  if (kind == "sqlite")
    return temp_dir() + "/" + name + ".sqlite";
  if (!pg("createdb " + name))
    throw std::runtime_error("createdb failed");
  return "postgresql:///" + name + "?host=" + postgres_dir() + "&user=board";
}

}  // namespace board_test
