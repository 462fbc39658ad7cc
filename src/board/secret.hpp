#pragma once
// The secret the board signs its tokens with. It is never in the code, never logged, never sent.

#include <filesystem>
#include <string>

namespace board {

// The secret kept in `file`. A file that is not there is made, with 32 random bytes (as hex) and
// only its owner allowed to read it (0600). False with a reason (naming the file, for the person
// who started the server) when it cannot be read or made, or holds fewer than 32 characters.
bool secret_from_file(const std::filesystem::path& file, std::string& secret, std::string& error);
// The secret given in the environment's DRIFTMARK_BOARD_SECRET; false when it is not set. A
// value shorter than 32 characters is an error.
bool secret_from_environment(std::string& secret, std::string& error);

}  // namespace board
