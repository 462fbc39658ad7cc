// Arbitrary bytes into the command line: the input is the arguments, each ended by a zero byte
// (the last one need not be). The parser must take them or refuse them with one short line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"driftmark"};
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (!arg.empty())
    args.push_back(arg);
  std::vector<const char*> argv;
  for (const std::string& a : args)
    argv.push_back(a.c_str());
  app::Options options;
  std::string out, error;
  const app::ParseOutcome outcome =
      app::parse_options(static_cast<int>(argv.size()), argv.data(), options, out, error);
  if (outcome == app::ParseOutcome::exit_error &&
      (error.empty() || error.find('\n') != std::string::npos || error.size() > 400))
    std::abort();
  if (outcome == app::ParseOutcome::run && options.frames && *options.frames == 0)
    std::abort();
  return 0;
}
