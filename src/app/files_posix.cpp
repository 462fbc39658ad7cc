// The files of the command line on POSIX systems (Linux, and the web's file system).

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <system_error>

#include "app/files_system.hpp"
#include "app/paths.hpp"
#include "app/process.hpp"

namespace app::files_system {

namespace fs = std::filesystem;

Target find_target(const fs::path& asked) {
  Target t;
  struct stat st;
  if (::stat(asked.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      t.refusal = "is a directory";
      return t;
    }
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
      // A named pipe is opened without waiting for a reader (which a stop signal could not end):
      // with none it is refused, and its writes wait for room only as long as no signal came.
      const bool pipe = S_ISFIFO(st.st_mode);
      t.fd = same_as >= 0
                 ? fcntl(same_as, F_DUPFD_CLOEXEC, 3)
                 : ::open(asked.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
      if (t.fd < 0 && pipe && errno == ENXIO)
        t.refusal = "is a named pipe that nothing reads";
      else if (t.fd < 0)
        t.refusal = "cannot be written" + error_reason(errno);
      else
        t.saved_flags = fcntl(t.fd, F_GETFL);
      return t;
    }
  }
  int err = 0;
  t.final = link_target(asked, err);
  if (t.final.empty())
    t.refusal = "cannot be written" + error_reason(err);
  return t;
}

fs::path link_target(const fs::path& path, int& err) {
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
}

int create_new(const fs::path& p, int& err) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  err = fd < 0 ? errno : 0;
  return fd;
}

bool already_exists(int err) {
  return err == EEXIST;
}

std::string reason_of(int err) {
  return error_reason(err);
}

void keep_permissions(int fd, const fs::path& replaced) {
  struct stat old;
  if (::stat(replaced.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not ours to give: the new file is this user's, as any file it writes.
    }
    fchmod(fd, old.st_mode & 07777);
  }
}

bool replace_file(const fs::path& from, const fs::path& to, int& err) {
  if (::rename(from.c_str(), to.c_str()) == 0)
    return true;
  err = errno;
  return false;
}

int duplicate_standard_output() {
  return fcntl(1, F_DUPFD_CLOEXEC, 3);
}

int flags_of(int fd) {
  return fcntl(fd, F_GETFL);
}

void restore_flags(int fd, int flags) {
  fcntl(fd, F_SETFL, flags);
}

int close_fd(int fd) {
  return ::close(fd);
}

long long write_some(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}

AfterFailedWrite after_failed_write(int fd, int err) {
  if (err == EINTR)
    return AfterFailedWrite::retry;
  if (err != EAGAIN && err != EWOULDBLOCK)
    return AfterFailedWrite::fail;
  if (stop_signal_received())
    return AfterFailedWrite::reader_stalled;
  // Non-blocking from the start (the shell's choice): wait for room, looking at the stop flag
  // between waits.
  pollfd p{fd, POLLOUT, 0};
  poll(&p, 1, 100);
  return AfterFailedWrite::retry;
}

}  // namespace app::files_system
