// Where this process's executable is: the module's own file name, and what the command prompt
// had (argv[0], PATH, the current directory).

#include <windows.h>

#include <iterator>
#include <string>

#include "app/process.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path executable_path(const char* argv0) {
  ExecutableClues clues = shell_clues(argv0);
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  if (n > 0 && n < std::size(buf))
    clues.proc_exe = fs::path(std::wstring(buf, n));
  return locate_executable(clues);
}

}  // namespace app
