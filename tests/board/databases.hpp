#pragma once
// The real databases the board's tests run on: a SQLite file in a folder of the test's own, and a
// PostgreSQL server the test binary starts itself (pg.sh) on a Unix socket in a temporary folder,
// once, with a fresh database for each test.

#include <string>

namespace board_test {

// "sqlite" or "postgres", the parameter of every test that runs on both.
// A fresh, empty database of that kind: what --db takes.
std::string fresh_database(const std::string& kind);

// The test's PostgreSQL server: its folder (pg.sh's DIR), started at first use.
const std::string& postgres_dir();
// Runs pg.sh with these arguments (the server's folder added after the command); true on success.
bool pg(const std::string& command);

// A temporary folder of the test's own, removed when the test binary ends.
std::string temp_dir();

}  // namespace board_test
