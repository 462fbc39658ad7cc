/*
 * Readies a GUI program for command-line use: streams without a handle are reopened on the
 * parent's console, and the command line is split, then converted word by word.
 */
#include "app/windows_console.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

namespace app {

namespace {

// A handle the program was started with: a console, a file or a pipe, not nothing.
bool connected(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void use_parent_console() {
  // Both are tested before AttachConsole, which can itself change the standard handles.
  const bool out = connected(STD_OUTPUT_HANDLE), err = connected(STD_ERROR_HANDLE);
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out && std::freopen("CONOUT$", "w", stdout) != nullptr)
      std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (!err)
      std::freopen("CONOUT$", "w", stderr);
  }
  // Comes after the reopening, because freopen with "w" sets text mode again.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> utf8_command_line() {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr)
    return words;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating zero: "é" gives 3. A failed conversion gets size 1, so
    // the resize below leaves an empty word and later words keep their positions.
    std::string w(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0)
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, w.data(), n, nullptr, nullptr);
    w.resize(w.size() - 1);  // the terminating zero
    words.push_back(std::move(w));
  }
  // One block holds the array and its strings, so one call frees both.
  LocalFree(wide);
  return words;
}

}  // namespace app
