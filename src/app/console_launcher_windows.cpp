// driftmark.com: the console companion of driftmark.exe on Windows. The command prompt runs it
// for "driftmark" (.com before .exe) and waits for it, as it would not for the GUI program; it
// starts driftmark.exe beside it with the same arguments and the same standard handles, waits,
// and passes its exit status on, so that what the game writes comes before the next prompt and
// %errorlevel% is the game's status. It holds none of the game itself.

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// The arguments of this program's command line, as it was given them: what follows its own
// name (quoted or not), spaces before the first one left out.
const wchar_t* arguments(const wchar_t* line) {
  bool quoted = false;
  for (; *line != L'\0'; ++line) {
    if (*line == L'"')
      quoted = !quoted;
    else if (!quoted && (*line == L' ' || *line == L'\t'))
      break;
  }
  while (*line == L' ' || *line == L'\t')
    ++line;
  return line;
}

// One line on standard error, as the game writes its own.
void say(const std::wstring& text) {
  const std::wstring line = L"driftmark: " + text + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
            nullptr);
}

std::wstring system_reason(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring why = text != nullptr ? text : L"system error " + std::to_wstring(code);
  LocalFree(text);
  while (!why.empty() && (why.back() == L'\n' || why.back() == L'\r' || why.back() == L'.'))
    why.pop_back();
  return why;
}

}  // namespace

int main() {
  // This program's own path, with .exe in place of .com: the game beside it.
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) {
      say(L"cannot find its own path (" + system_reason(GetLastError()) + L")");
      return 2;
    }
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const std::size_t dot = exe.find_last_of(L'.');
  const std::size_t slash = exe.find_last_of(L"\\/");
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
    exe.resize(dot);
  exe += L".exe";

  std::wstring command = L"\"" + exe + L"\" " + arguments(GetCommandLineW());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  // The game writes where this program would: the console, or the files and pipes it was given.
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE* slots[] = {&si.hStdInput, &si.hStdOutput, &si.hStdError};
  for (int i = 0; i < 3; ++i) {
    *slots[i] = GetStdHandle(which[i]);
    if (*slots[i] != nullptr && *slots[i] != INVALID_HANDLE_VALUE)
      SetHandleInformation(*slots[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  // Ctrl+C is the game's to answer (it ends as on a stop signal); this program waits for it.
  SetConsoleCtrlHandler(nullptr, TRUE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    say(exe + L" cannot be started (" + system_reason(GetLastError()) + L")");
    return 2;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  return static_cast<int>(status);
}
