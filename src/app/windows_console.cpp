#include "app/windows_console.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <windows.h>

namespace app {

namespace {

// A handle the program was started with: a console, a file or a pipe, not nothing.
bool connected(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void use_parent_console() {
  const bool out = connected(STD_OUTPUT_HANDLE), err = connected(STD_ERROR_HANDLE);
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out && std::freopen("CONOUT$", "w", stdout) != nullptr)
      std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (!err)
      std::freopen("CONOUT$", "w", stderr);
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace app
