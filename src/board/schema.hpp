#pragma once
// The board's schema, one text for both databases: each migration runs once, in order, in a
// transaction of its own, and the version reached is kept in schema_version. "{id}" is the type
// of a row id each database spells its own way. Statements number their parameters $1, $2...
// (SQLite reads them as ?1, ?2...).

#include <array>
#include <string>
#include <string_view>

namespace board::schema {

inline constexpr std::array<std::string_view, 1> kMigrations = {
    // 1: the first schema.
    R"(CREATE TABLE players (
  name TEXT PRIMARY KEY,
  key_hash TEXT NOT NULL,
  created_ms BIGINT NOT NULL
);
CREATE TABLE used_tokens (
  token_id TEXT PRIMARY KEY,
  used_ms BIGINT NOT NULL
);
CREATE TABLE runs (
  id {id},
  data TEXT NOT NULL,
  day TEXT NOT NULL,
  seed TEXT NOT NULL,
  name TEXT NOT NULL REFERENCES players (name),
  time DOUBLE PRECISION NOT NULL,
  frames BIGINT NOT NULL,
  created_ms BIGINT NOT NULL,
  code TEXT NOT NULL,
  code_hash TEXT NOT NULL UNIQUE,
  token_id TEXT NOT NULL UNIQUE REFERENCES used_tokens (token_id)
);
CREATE TABLE best (
  data TEXT NOT NULL,
  day TEXT NOT NULL,
  name TEXT NOT NULL REFERENCES players (name),
  run_id BIGINT NOT NULL REFERENCES runs (id),
  time DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (data, day, name)
);
CREATE INDEX best_order ON best (data, day, time DESC, run_id);)",
};

// The statements, by the order of Statement below.
enum Statement {
  kUseToken,
  kClaimName,
  kNameKey,
  kInsertRun,
  kKeepBest,
  kRank,
  kTop,
  kOne,
  kAllIds,
  kStatementCount
};
inline constexpr std::array<std::string_view, kStatementCount> kStatements = {
    "INSERT INTO used_tokens (token_id, used_ms) VALUES ($1, $2)",
    "INSERT INTO players (name, key_hash, created_ms) VALUES ($1, $2, $3) "
    "ON CONFLICT (name) DO NOTHING",
    "SELECT key_hash FROM players WHERE name = $1",
    "INSERT INTO runs (data, day, seed, name, time, frames, created_ms, code, code_hash, "
    "token_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
    // The player's row on a board, kept when it is not beaten; an equal time keeps the earlier.
    "INSERT INTO best (data, day, name, run_id, time) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (data, day, name) DO UPDATE SET run_id = excluded.run_id, time = excluded.time "
    "WHERE excluded.time > best.time",
    // Where a time of this run stands among the others' bests: those ahead of it, plus one.
    "SELECT count(*) + 1 FROM best WHERE data = $1 AND day = $2 AND name <> $3 "
    "AND (time > $4 OR (time = $4 AND run_id < $5))",
    "SELECT r.id, r.name, r.time, r.created_ms, r.code, r.data, r.day FROM best b "
    "JOIN runs r ON r.id = b.run_id WHERE b.data = $1 AND b.day = $2 "
    "ORDER BY b.time DESC, b.run_id ASC LIMIT $3",
    "SELECT id, name, time, created_ms, code, data, day FROM runs WHERE id = $1",
    "SELECT id FROM runs ORDER BY id",
};

// A migration's text for a database whose row id is spelt `id_type`.
inline std::string migration(std::string_view text, std::string_view id_type) {
  std::string out(text);
  for (std::size_t at; (at = out.find("{id}")) != std::string::npos;)
    out.replace(at, 4, id_type);
  return out;
}

}  // namespace board::schema
