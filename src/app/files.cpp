#include "app/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "content/message.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {

namespace fs = std::filesystem;

namespace {

std::string mib(std::uintmax_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// A file created for this process alone: never one that was already there.
std::FILE* create_new(const fs::path& p) {
#if defined(_WIN32)
  const int fd =
      _wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0)
    return nullptr;
  std::FILE* f = _wfdopen(fd, L"wb");
  if (f == nullptr)
    _close(fd);
  return f;
#else
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr)
    ::close(fd);
  return f;
#endif
}

// Replaces `to` by `from`; Windows' plain rename refuses an existing target.
bool replace_file(const fs::path& from, const fs::path& to, int& err) {
#if defined(_WIN32)
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
    return true;
  err = EACCES;
  return false;
#else
  std::error_code ec;
  fs::rename(from, to, ec);
  err = ec.value();
  return !ec;
#endif
}

unsigned long process_id() {
#if defined(_WIN32)
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

}  // namespace

std::string error_reason(int err) {
  return err != 0 ? std::string(" (") + std::strerror(err) + ")" : "";
}

bool read_input_file(const std::string& path, std::uintmax_t max_bytes, std::string& text,
                     std::string& error) {
  const std::string name = content::shown_path(path);
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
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
  if (fs::file_size(path, ec) > max_bytes && !ec) {
    error = name + ": larger than " + mib(max_bytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = name + ": cannot be read";
    return false;
  }
  // Read no more than the cap allows even if the file grew since it was measured.
  text.assign(static_cast<std::size_t>(max_bytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    error = name + ": cannot be read";
    return false;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_bytes) {
    error = name + ": larger than " + mib(max_bytes);
    return false;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (file_ != nullptr)
    std::fclose(file_);
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

bool OutputFile::open(const std::string& path, std::string& error) {
  path_ = path;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::directory) {
    error = content::shown_path(path) + ": is a directory";
    return false;
  }
  if (fs::exists(st) && st.type() != fs::file_type::regular) {
    // A device or a pipe: there is nothing to replace, and renaming over it would be wrong.
    file_ = std::fopen(path.c_str(), "wb");
  } else {
    // Beside the file the name leads to, so that the rename stays on one file system and a
    // symbolic link keeps pointing where it did.
    final_ = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec || final_.filename().empty())
      final_ = path;
    temp_ = final_;
    temp_ += ".part-" + std::to_string(process_id());
    file_ = create_new(temp_);
    if (file_ == nullptr) {
      const int err = errno;
      temp_.clear();
      error = content::shown_path(path) + ": cannot be written" + error_reason(err);
      return false;
    }
  }
  if (file_ == nullptr) {
    error = content::shown_path(path) + ": cannot be written" + error_reason(errno);
    return false;
  }
  return true;
}

bool OutputFile::failed(std::string& error) {
  error = content::shown_path(path_) + ": write failed" + error_reason(errno);
  return false;
}

bool OutputFile::write(std::string_view bytes, std::string& error) {
  if (file_ == nullptr)
    return failed(error);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    return failed(error);
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (file_ == nullptr)
    return failed(error);
  errno = 0;
  const bool flushed = std::fflush(file_) == 0;
  const int flush_err = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) {
    if (!flushed)
      errno = flush_err;
    return failed(error);
  }
  if (temp_.empty())
    return true;
  int err = 0;
  if (!replace_file(temp_, final_, err)) {
    errno = err;
    return failed(error);
  }
  temp_.clear();
  return true;
}

std::optional<std::string> same_file_named_twice(const NamedFile* files, std::size_t count) {
  auto same = [](const std::string& a, const std::string& b) {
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

}  // namespace app
