// Where this process's executable is: the kernel's link to it, the name it was started under,
// and what the shell had (argv[0], PATH, the current directory).

#include <sys/auxv.h>

#include <string>
#include <system_error>

#include "app/process.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path executable_path(const char* argv0) {
  ExecutableClues clues = shell_clues(argv0);
  std::error_code ec;
  clues.proc_exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    clues.proc_exe.clear();
  if (const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN)))
    clues.exec_name = name;
  return locate_executable(clues);
}

}  // namespace app
