#pragma once
// The command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  std::string data_dir;  // empty: the data directory beside the executable
  bool headless = false;
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> seed;
  std::string input_file;
  std::string trace_file;
  std::string record_file;      // the run's seed and keys, written as an input script at the end
  std::string replay_file;      // an input script played back (like --input, its seed included)
  std::string screenshot_file;  // the last frame drawn, written as PNG at the end
};

enum class ParseOutcome { run, exit_ok, exit_error };

// Parses argv. Help and version text go to `out`; a bad option gives one line in `error`.
ParseOutcome parse_options(int argc, const char* const* argv, Options& options, std::string& out,
                           std::string& error);

inline constexpr const char* kVersion = "0.1.0";

}  // namespace app
