#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/windows_console.hpp"

namespace app {

void use_system_command_line(int& argc, char**& argv) {
  use_parent_console();
  // Every name is UTF-8 from here on, as on other systems.
  static std::vector<std::string> words = utf8_command_line();
  static std::vector<char*> utf8_argv;
  for (std::string& w : words)
    utf8_argv.push_back(w.data());
  if (!words.empty()) {
    utf8_argv.push_back(nullptr);
    argc = static_cast<int>(words.size());
    argv = utf8_argv.data();
  }
}

}  // namespace app
