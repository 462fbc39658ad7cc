#include "app/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "app/process.hpp"
#include "content/message.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {

namespace fs = std::filesystem;

namespace {

std::string mib(std::uintmax_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// A file name may hold this many bytes (Linux) or UTF-16 units (Windows; never more than the
// UTF-8 bytes): a temporary name is cut to fit.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kPartMark = ".part-";
constexpr std::size_t kRandomChars = 12;  // 60 bits

// A temporary name beside `final`: its name, cut (never inside a UTF-8 character) so that the
// mark and the random part fit, then ".part-" and 12 characters nobody can guess.
fs::path temporary_name(const fs::path& final) {
  static std::random_device entropy;
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz234567";
  std::string name = utf8_of(final.filename());
  const std::size_t room = kMaxNameBytes - kPartMark.size() - kRandomChars;
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  name += kPartMark;
  std::uint64_t bits = (std::uint64_t{entropy()} << 32) ^ entropy();
  for (std::size_t i = 0; i < kRandomChars; ++i, bits >>= 5)
    name += kDigits[bits & 31];
  return final.parent_path() / path_of(name);
}

#if defined(_WIN32)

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

#endif

// The file a name leads to through its symbolic links, dangling ones too: a replaced link keeps
// pointing where it did, and a dangling one gets its target written. Empty with `err` set when
// the links go round in circles.
fs::path link_target(const fs::path& path, int& err) {
#if defined(_WIN32)
  (void)err;
  return path;  // mingw's runtime neither makes nor follows symbolic links
#else
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)))
      return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) {
      err = ec.value();
      return {};
    }
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  err = ELOOP;
  return {};
#endif
}

// Opens a file that nobody else has: never one that was already there.
int create_new(const fs::path& p, int& err) {
#if defined(_WIN32)
  const HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = static_cast<int>(GetLastError());
    return -1;
  }
  return descriptor_of(h);
#else
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  err = fd < 0 ? errno : 0;
  return fd;
#endif
}

#if defined(_WIN32)
bool already_exists(int err) {
  return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
}
std::string reason_of(int err) {
  return system_reason(static_cast<DWORD>(err));
}
#else
bool already_exists(int err) {
  return err == EEXIST;
}
std::string reason_of(int err) {
  return error_reason(err);
}
#endif

// Replaces `to` by `from`.
bool replace_file(const fs::path& from, const fs::path& to, int& err) {
#if defined(_WIN32)
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
    return true;
  err = static_cast<int>(GetLastError());
  return false;
#else
  if (::rename(from.c_str(), to.c_str()) == 0)
    return true;
  err = errno;
  return false;
#endif
}

int close_fd(int fd) {
#if defined(_WIN32)
  return _close(fd);
#else
  return ::close(fd);
#endif
}

}  // namespace

std::string error_reason(int err) {
  return err != 0 ? std::string(" (") + std::strerror(err) + ")" : "";
}

fs::path path_of(const std::string& utf8) {
#if defined(_WIN32)
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return fs::path(utf8);
#endif
}

std::string utf8_of(const fs::path& path) {
#if defined(_WIN32)
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
#else
  return path.string();
#endif
}

bool read_input_file(const std::string& path, std::uintmax_t max_bytes, std::string& text,
                     std::string& error) {
  const std::string name = content::shown_path(path);
  const fs::path p = path_of(path);
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (st.type() == fs::file_type::not_found) {
    error = name + ": not found";
    return false;
  }
  if (ec) {
    error = name + ": cannot be read" + error_reason(ec.value());
    return false;
  }
  if (st.type() != fs::file_type::regular) {
    error = name + ": not a regular file";
    return false;
  }
  std::uintmax_t size = fs::file_size(p, ec);
  if (ec)
    size = 0;
  if (size > max_bytes) {
    error = name + ": larger than " + mib(max_bytes);
    return false;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    error = name + ": cannot be read";
    return false;
  }
  // Room for the file as measured and one byte more, to see that it grew; when it did, the room
  // doubles up to one byte past the cap, so that no more than the cap allows is ever read, and
  // a small file never costs the cap's memory.
  const std::size_t limit = static_cast<std::size_t>(max_bytes) + 1;
  text.assign(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    in.read(text.data() + got, static_cast<std::streamsize>(text.size() - got));
    got += static_cast<std::size_t>(in.gcount());
    if (in.bad()) {
      error = name + ": cannot be read";
      return false;
    }
    if (got < text.size() || text.size() == limit)
      break;
    text.resize(std::min(limit, std::max<std::size_t>(text.size() * 2, 4096)));
  }
  text.resize(got);
  if (text.size() > max_bytes) {
    error = name + ": larger than " + mib(max_bytes);
    return false;
  }
  return true;
}

OutputFile::~OutputFile() {
  close_descriptor();
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

int OutputFile::close_descriptor() {
  if (fd_ < 0)
    return 0;
  if (in_place_) {
    forget_output(fd_);
#if !defined(_WIN32)
    if (saved_flags_ != -1)
      fcntl(fd_, F_SETFL, saved_flags_);
#endif
  }
  const int closed = close_fd(fd_);
  fd_ = -1;
  return closed;
}

bool OutputFile::open_standard_output(std::string& error) {
  path_ = "-";
  shown_ = "standard output";
#if defined(_WIN32)
  fd_ = _dup(1);
#else
  fd_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
#endif
  in_place_ = true;
  // No standard output at all (Windows, started with it closed): the first write fails and says
  // so, and the other outputs are still written, as when it closes while the game runs.
  (void)error;
  if (fd_ < 0)
    return true;
#if !defined(_WIN32)
  saved_flags_ = fcntl(fd_, F_GETFL);
#endif
  watch_output(fd_);
  return true;
}

bool OutputFile::open(const std::string& path, std::string& error) {
  path_ = path;
  shown_ = content::shown_path(path);
  if (path.empty()) {
    error = "an empty file name cannot be written";
    return false;
  }
  const fs::path asked = path_of(path);
  auto refuse = [&](const std::string& why) {
    error = shown_ + ": " + why;
    return false;
  };
#if defined(_WIN32)
  std::error_code ec;
  if (fs::is_directory(asked, ec))
    return refuse("is a directory");
  // A device (NUL, CON, a serial port) or a pipe is written where it is. An existing file that
  // cannot be opened for writing, or that another program holds open so that it could not be
  // replaced at the end, is found now rather than after the game.
  const HANDLE h = CreateFileW(asked.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    if (GetFileType(h) != FILE_TYPE_DISK) {
      fd_ = descriptor_of(h);
      if (fd_ < 0)
        return refuse("cannot be written" + error_reason(errno));
      in_place_ = true;
      watch_output(fd_);
      return true;
    }
    CloseHandle(h);
    const HANDLE d = CreateFileW(asked.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (d == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      return refuse(code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION
                        ? "is open in another program, so it cannot be replaced"
                        : "cannot be replaced" + system_reason(code));
    }
    CloseHandle(d);
  } else {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
      return refuse("is open in another program, so it cannot be replaced");
    if (code != ERROR_FILE_NOT_FOUND)
      return refuse("cannot be written" + system_reason(code));
  }
  final_ = asked;
#else
  struct stat st;
  if (::stat(asked.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return refuse("is a directory");
    // The file standard output or error is open on, by any name, is written through that
    // descriptor: the shell chose how (`>>` appends), and a file put in its place would not be
    // what the shell's descriptor writes to.
    int same_as = -1;
    for (const int fd : {1, 2}) {
      struct stat s;
      if (same_as < 0 && fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino)
        same_as = fd;
    }
    if (same_as >= 0 || !S_ISREG(st.st_mode)) {
      fd_ = same_as >= 0 ? fcntl(same_as, F_DUPFD_CLOEXEC, 3)
                         : ::open(asked.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0)
        return refuse("cannot be written" + error_reason(errno));
      in_place_ = true;
      saved_flags_ = fcntl(fd_, F_GETFL);
      watch_output(fd_);
      return true;
    }
  }
  int err = 0;
  final_ = link_target(asked, err);
  if (final_.empty())
    return refuse("cannot be written" + error_reason(err));
#endif
  if (final_.filename().empty())
    return refuse("is a directory");
  // A fresh name for every try: an old temporary file left by a run that was killed, or a name
  // planted beside the file, is never opened.
  int err_create = 0;
  for (int tries = 0; tries < 8; ++tries) {
    temp_ = temporary_name(final_);
    fd_ = create_new(temp_, err_create);
    if (fd_ >= 0 || !already_exists(err_create))
      break;
  }
  if (fd_ < 0) {
    temp_.clear();
    return refuse("cannot be written" + reason_of(err_create));
  }
#if !defined(_WIN32)
  // A file that is replaced keeps its permissions (and, where this process may give them, its
  // owner and group).
  struct stat old;
  if (::stat(final_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
      // Not ours to give: the new file is this user's, as any file it writes.
    }
    fchmod(fd_, old.st_mode & 07777);
  }
#endif
  return true;
}

bool OutputFile::fail_write(int err, std::string& error) {
  failed_ = true;
  error = shown_ + ": write failed" + error_reason(err);
  return false;
}

bool OutputFile::write(std::string_view bytes, std::string& error) {
  if (fd_ < 0 || failed_)
    return fail_write(EBADF, error);
  while (!bytes.empty()) {
    // Windows' _write takes an unsigned count; a gigabyte at a time suits both.
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
#if defined(_WIN32)
    const int n = _write(fd_, bytes.data(), static_cast<unsigned>(chunk));
#else
    const ssize_t n = ::write(fd_, bytes.data(), chunk);
#endif
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int err = n < 0 ? errno : EIO;
#if !defined(_WIN32)
    if (err == EINTR)
      continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      if (stop_signal_received()) {
        // The signal made this descriptor non-blocking: its reader has taken nothing since.
        failed_ = true;
        error = shown_ + ": stopped before it was written whole (the reader took no more)";
        return false;
      }
      // Non-blocking from the start (the shell's choice): wait for room, looking at the stop
      // flag between waits.
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
#endif
    return fail_write(err, error);
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0)
    return fail_write(EBADF, error);
  if (failed_) {
    close_descriptor();
    return fail_write(EIO, error);
  }
  errno = 0;
  const int closed = close_descriptor();
  const int close_err = errno;
  // A descriptor written in place is a duplicate of one the shell opened, or a device: what its
  // close says is not about the bytes.
  if (closed != 0 && !in_place_)
    return fail_write(close_err, error);
  if (temp_.empty())
    return true;
  int err = 0;
  if (!replace_file(temp_, final_, err)) {
    // The bytes are whole: they stay under the temporary name rather than being lost.
    error = shown_ + ": could not be replaced" + reason_of(err) + "; what was written is in " +
            content::shown_path(utf8_of(temp_));
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error) {
  OutputFile file;
  return file.open(path, error) && file.write(bytes, error) && file.commit(error);
}

std::optional<std::string> same_file_named_twice(const NamedFile* files, std::size_t count) {
  auto same = [](const std::string& a_name, const std::string& b_name) {
    const fs::path a = path_of(a_name), b = path_of(b_name);
    std::error_code ea, eb;
    const fs::file_status sa = fs::status(a, ea), sb = fs::status(b, eb);
    // Devices and pipes may be named by several options on purpose (/dev/null).
    if ((fs::exists(sa) && !fs::is_regular_file(sa)) ||
        (fs::exists(sb) && !fs::is_regular_file(sb)))
      return false;
    if (fs::exists(sa) && fs::exists(sb)) {
      std::error_code ec;
      return fs::equivalent(a, b, ec);
    }
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return ca == cb;
  };
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      if (files[i].path.empty() || files[j].path.empty())
        continue;
      if (same(files[i].path, files[j].path)) {
        return std::string(files[i].option) + " and " + files[j].option + " name the same file '" +
               content::shown_path(files[j].path) + "'";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> output_in_the_way(const NamedFile* outputs, std::size_t count,
                                             const fs::path& data_dir, const fs::path& executable) {
  std::error_code ec;
  const fs::path data = fs::weakly_canonical(fs::absolute(data_dir, ec), ec);
  for (std::size_t i = 0; i < count; ++i) {
    if (outputs[i].path.empty())
      continue;
    const fs::path p = path_of(outputs[i].path);
    const fs::file_status st = fs::status(p, ec);
    if (fs::exists(st) && !fs::is_regular_file(st))
      continue;
    const std::string what = std::string(outputs[i].option) + " " + content::quote(outputs[i].path);
    if (!executable.empty() && fs::exists(st) && fs::equivalent(p, executable, ec))
      return what + " would write over the game's own executable";
    // Where the name leads, links followed: is it at or below the data directory?
    int err = 0;
    const fs::path target = link_target(fs::absolute(p, ec), err);
    if (target.empty() || data.empty())
      continue;
    const fs::path where = fs::weakly_canonical(target, ec);
    auto [d, w] = std::mismatch(data.begin(), data.end(), where.begin(), where.end());
    if (d == data.end() || (std::next(d) == data.end() && d->empty()))
      return what + " would write into the data directory " + content::quote(utf8_of(data_dir));
  }
  return std::nullopt;
}

}  // namespace app
