#pragma once
// Running the real executable from a test: its exit status, standard output and standard error,
// and reading back the trace it wrote.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // the exit status; -1 if it did not exit normally
  std::string out;
  std::string err;
};

// Runs `driftmark ARGS` through the shell; `env` (settings like "SDL_VIDEODRIVER=dummy") comes
// before the command.
RunResult run_driftmark(const std::string& args, const std::string& env = "");

// A path in the temporary directory that no other test process uses.
std::filesystem::path temp_path(const std::string& name);

// The trace's lines, one JSON object each.
std::vector<nlohmann::json> trace_lines(const std::string& out);
// The first instance of an object in a trace line, or null.
const nlohmann::json* trace_instance(const nlohmann::json& line, const std::string& object);

}  // namespace testing_support
