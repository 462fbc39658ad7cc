#pragma once
// Running the real executable from a test: its exit status, standard output and standard error,
// and reading back the trace it wrote. No shell is involved, on Linux or on Windows, so the same
// argument words reach the game on both.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim {

struct RunResult {
  int status = -1;  // the exit status; -1 if it did not exit normally
  std::string out;
  std::string err;      // led by a line saying why, when the program could not start or crashed
  std::string not_run;  // that reason alone: cannot be started, a signal, an exception
};

// Runs `program ARGS` and collects what it wrote. ARGS are words separated by spaces, a word in
// single quotes kept whole, a word ">FILE" sends standard output to FILE and a word ">&-" closes
// it (as the shell's ">&-" does: the program starts without it); `env` holds settings
// like "SDL_VIDEODRIVER=dummy", separated by spaces, for the program alone.
RunResult run_program(const std::filesystem::path& program, const std::string& args,
                      const std::string& env = "");
// The same for the game's own executable.
RunResult run_driftmark(const std::string& args, const std::string& env = "");

// The words of ARGS, as run_program splits them.
std::vector<std::string> split_words(const std::string& args);

// Sets (or, with an empty value, removes) a variable of this process's environment.
void set_env(const std::string& name, const std::string& value);

// A path in the temporary directory that no other test process uses.
std::filesystem::path temp_path(const std::string& name);

// The trace's lines, one JSON object each.
std::vector<nlohmann::json> trace_lines(const std::string& out);
// The first instance of an object in a trace line, or null.
const nlohmann::json* trace_instance(const nlohmann::json& line, const std::string& object);

}  // namespace sim
