// The files of the command line on Windows: wide names, handles turned into the C runtime's
// descriptors, and the system's own words for why a call failed.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "app/files_system.hpp"
#include "app/paths.hpp"

namespace app::files_system {

namespace fs = std::filesystem;

namespace {

std::string system_reason(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  while (!w.empty() &&
         (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.' || w.back() == L' '))
    w.pop_back();
  if (w.empty())
    return " (system error " + std::to_string(code) + ")";
  return " (" + utf8_of(fs::path(w)) + ")";
}

// A descriptor for a handle, or -1 (the handle closed).
int descriptor_of(HANDLE h) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0)
    CloseHandle(h);
  return fd;
}

bool held_by_another_program(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

}  // namespace

Target find_target(const fs::path& asked) {
  Target t;
  std::error_code ec;
  if (fs::is_directory(asked, ec)) {
    t.refusal = "is a directory";
    return t;
  }
  // A device (NUL, CON, a serial port) or a pipe is written where it is. An existing file that
  // cannot be opened for writing, or that another program holds open so that it could not be
  // replaced at the end, is found now rather than after the game.
  const HANDLE h = CreateFileW(asked.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    if (GetFileType(h) != FILE_TYPE_DISK) {
      t.fd = descriptor_of(h);
      if (t.fd < 0)
        t.refusal = "cannot be written" + error_reason(errno);
      return t;
    }
    CloseHandle(h);
    const HANDLE d = CreateFileW(asked.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (d == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      t.refusal = held_by_another_program(code)
                      ? "is open in another program, so it cannot be replaced"
                      : "cannot be replaced" + system_reason(code);
      return t;
    }
    CloseHandle(d);
  } else {
    const DWORD code = GetLastError();
    if (held_by_another_program(code)) {
      t.refusal = "is open in another program, so it cannot be replaced";
      return t;
    }
    if (code != ERROR_FILE_NOT_FOUND) {
      t.refusal = "cannot be written" + system_reason(code);
      return t;
    }
  }
  t.final = asked;
  return t;
}

fs::path link_target(const fs::path& path, int&) {
  return path;  // mingw's runtime neither makes nor follows symbolic links
}

int create_new(const fs::path& p, int& err) {
  const HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = static_cast<int>(GetLastError());
    return -1;
  }
  return descriptor_of(h);
}

bool already_exists(int err) {
  return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
}

std::string reason_of(int err) {
  return system_reason(static_cast<DWORD>(err));
}

// The new file gets the folder's permissions, as any file made there.
void keep_permissions(int, const fs::path&) {}

bool replace_file(const fs::path& from, const fs::path& to, int& err) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
    return true;
  err = static_cast<int>(GetLastError());
  return false;
}

int duplicate_standard_output() {
  return _dup(1);
}

int flags_of(int) {
  return -1;
}

void restore_flags(int, int) {}

int close_fd(int fd) {
  return _close(fd);
}

long long write_some(int fd, const char* bytes, std::size_t size) {
  // _write takes an unsigned count: the caller writes at most a gigabyte at a time.
  return _write(fd, bytes, static_cast<unsigned>(size));
}

AfterFailedWrite after_failed_write(int, int) {
  return AfterFailedWrite::fail;
}

}  // namespace app::files_system
