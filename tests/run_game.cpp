#include "run_game.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace testing_support {

namespace fs = std::filesystem;

fs::path temp_path(const std::string& name) {
  return fs::temp_directory_path() / ("driftmark-test-" + std::to_string(getpid()) + "-" + name);
}

RunResult run_driftmark(const std::string& args, const std::string& env) {
  const fs::path err = temp_path("stderr");
  const std::string cmd =
      env + " " + std::string(DRIFTMARK_EXE) + " " + args + " 2>'" + err.string() + "'";
  RunResult r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return r;
  std::array<char, 65536> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
    r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(err);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(err);
  return r;
}

std::vector<nlohmann::json> trace_lines(const std::string& out) {
  std::vector<nlohmann::json> v;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    v.push_back(nlohmann::json::parse(out.substr(start, end - start)));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return v;
}

const nlohmann::json* trace_instance(const nlohmann::json& line, const std::string& object) {
  for (const nlohmann::json& i : line["instances"]) {
    if (i["object"] == object)
      return &i;
  }
  return nullptr;
}

}  // namespace testing_support
