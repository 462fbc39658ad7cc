// Where this process's executable is, from the clues each system gives (executable_path_posix.cpp,
// executable_path_windows.cpp, executable_path_web.cpp gather them).

#include <cstdlib>
#include <string>
#include <system_error>

#include "app/paths.hpp"
#include "app/process.hpp"

namespace app {

namespace fs = std::filesystem;

ExecutableClues shell_clues(const char* argv0) {
  ExecutableClues clues;
  clues.argv0 = argv0 != nullptr ? argv0 : "";
  if (const char* path = std::getenv("PATH"))
    clues.path_env = path;
  std::error_code ec;
  clues.cwd = fs::current_path(ec);
  return clues;
}

fs::path locate_executable(const ExecutableClues& clues) {
  std::error_code ec;
  auto file = [&ec](const fs::path& p) { return !p.empty() && fs::is_regular_file(p, ec); };
  // Through its symbolic links, as the kernel's own link is: the data sits beside the real file.
  auto absolute = [&clues, &ec](const fs::path& p) {
    const fs::path whole = (p.is_absolute() ? p : clues.cwd / p).lexically_normal();
    const fs::path real = fs::weakly_canonical(whole, ec);
    return ec ? whole : real;
  };
  if (file(clues.proc_exe))
    return clues.proc_exe;
  if (!clues.exec_name.empty() && file(absolute(path_of(clues.exec_name))))
    return absolute(path_of(clues.exec_name));
  if (clues.argv0.empty())
    return {};
  const fs::path named = path_of(clues.argv0);
  // A name with a folder in it was taken as it is; a bare name was looked up on PATH, as the
  // shell does (an empty entry is the current directory).
  if (names_a_folder(clues.argv0))
    return file(absolute(named)) ? absolute(named) : fs::path();
  const char separator = path_list_separator();
  std::size_t start = 0;
  while (start <= clues.path_env.size()) {
    std::size_t end = clues.path_env.find(separator, start);
    if (end == std::string::npos)
      end = clues.path_env.size();
    const fs::path dir = path_of(clues.path_env.substr(start, end - start));
    const fs::path candidate = absolute(dir / named);
    if (file(candidate))
      return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace app
