#pragma once
// The few pieces of cryptography the board uses, from OpenSSL's libcrypto: random bytes, SHA-256,
// HMAC-SHA256 and a comparison in constant time; and hex for their text (base64url is the run
// code's, runs/base64url.hpp).

#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// `n` bytes from the system's generator; throws std::runtime_error when it has none.
std::string random_bytes(std::size_t n);
std::string sha256(std::string_view data);                             // 32 raw bytes
std::string hmac_sha256(std::string_view key, std::string_view data);  // 32 raw bytes
bool same_bytes(std::string_view a, std::string_view b);               // in constant time

std::string hex(std::string_view bytes);

}  // namespace board
