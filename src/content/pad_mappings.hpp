#pragma once
// The data directory's extra game pad mappings (gamecontrollerdb.txt, in SDL's format), read and
// checked with the rest of the data at start, headless too, before any window opens.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace content {

// The largest mappings file read, far above any real one (SDL's community database is well under
// a megabyte).
inline constexpr std::uintmax_t kMaxPadMappingsBytes = 4u << 20;
// The most pads one file may map for the system the game runs on. SDL looks each new mapping up
// in a list of all it has, so its time grows with the square of their number: a few thousand
// take a tenth of a second, 40,000 took most of a minute. The community database maps about two
// thousand for each system.
inline constexpr std::size_t kMaxPadMappings = 5000;

struct PadMappings {
  // The file's lines for this system, one a pad (the last of a pad's lines, where it has several,
  // in the place of its first), ready for SDL.
  std::string text;
  std::size_t count = 0;
};

// Reads `file` when it exists (none is no mappings) and keeps what SDL would take of it: the
// lines whose platform field names `platform` (SDL's name for the system, compared as SDL does,
// ignoring case). False with `error` saying why when the file is there but cannot be used.
bool read_pad_mappings(const std::filesystem::path& file, std::string_view platform,
                       PadMappings& out, std::string& error);

// The same for the file's text.
bool pad_mappings_for(std::string_view text, std::string_view platform, PadMappings& out,
                      std::string& error);

}  // namespace content
