#pragma once
// The token a game starts with: the board's signature (HMAC-SHA256 under the server's secret)
// over the seed it is to be played with, the game data, the board (a day's, or all-time) and the
// time it was issued, with a random id that the store lets be used once. As text:
// base64url(payload) "." base64url(mac), the payload "1|DAY|DATA|SEED|ISSUED_MS|ID" (DAY "all"
// for the all-time board).

#include <cstdint>
#include <string>
#include <string_view>

namespace board {

struct Token {
  std::string day;  // "YYYY-MM-DD", or empty for the all-time board
  std::uint64_t data = 0;
  std::uint64_t seed = 0;
  std::int64_t issued_ms = 0;
  std::string id;  // 32 hexadecimal digits
};

// Seeds stay below 2^53, so that the page's JavaScript holds them exactly.
inline constexpr std::uint64_t kSeedMask = (std::uint64_t{1} << 53) - 1;

// A new token's id.
std::string new_token_id();
std::string sign_token(const Token& t, std::string_view secret);
// The token `text` holds, when the signature under `secret` is its own. False with a reason
// ("bad token") otherwise; a token is read whole or not at all.
bool read_token(std::string_view text, std::string_view secret, Token& out, std::string& error);

// The seed of a day's board for a game data: the same for everyone, from the date and the data.
std::uint64_t daily_seed(std::string_view day, std::uint64_t data);
// The day (UTC) of a Unix time in milliseconds, "YYYY-MM-DD".
std::string day_of(std::int64_t unix_ms);
// Whether `day` is a real date written "YYYY-MM-DD".
bool valid_day(std::string_view day);

std::string hex16(std::uint64_t v);
// A 16-digit hexadecimal number (either case), or false.
bool parse_hex16(std::string_view text, std::uint64_t& v);

}  // namespace board
