// Where this process's executable is, from what the system tells (the web's is in
// executable_path_web.cpp).

#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>

#include "app/process.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/auxv.h>
#endif

namespace app {

namespace fs = std::filesystem;

// Only gathers clues; locate_executable weighs them. A clue that cannot be had stays empty, and
// none of these failures stops the others from being collected.
fs::path executable_path(const char* argv0) {
  ExecutableClues clues;
  std::error_code ec;
#if defined(_WIN32)
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  // A path too long for the buffer is cut and returns the buffer's full size, so only a smaller
  // count is a whole path.
  if (n > 0 && n < std::size(buf))
    clues.proc_exe = fs::path(std::wstring(buf, n));
#else
  clues.proc_exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    clues.proc_exe.clear();
  if (const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN)))
    clues.exec_name = name;
#endif
  clues.argv0 = argv0 != nullptr ? argv0 : "";
  if (const char* path = std::getenv("PATH"))
    clues.path_env = path;
  clues.cwd = fs::current_path(ec);
  return locate_executable(clues);
}

}  // namespace app
