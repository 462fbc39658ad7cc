/*
 * Obtains the signing secret from a file, made on first use, or from an environment variable. Both
 * ways trim trailing newlines and spaces before measuring the length, so a secret saved by an
 * editor equals the same one typed without a newline. Errors name the file or the variable but do
 * not contain the secret.
 */
#include "board/secret.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/crypto.hpp"

namespace board {
namespace {

constexpr std::size_t kMinSecret = 32;
constexpr std::size_t kMaxSecret = 4096;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
    s.pop_back();
  return s;
}

bool make_secret(const std::filesystem::path& file, std::string& error) {
  // O_EXCL: two servers starting at once agree on whichever secret was written first.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // EEXIST means another process made the file after the caller's access check, which counts as
  // success because the caller then reads that file. Otherwise error stays empty and the caller
  // adds errno's text.
  if (fd < 0)
    return errno == EEXIST;
  const std::string text = hex(random_bytes(32)) + "\n";
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  // A partly written file would be found at the next start and read as the secret, so it is
  // removed.
  if (!ok) {
    ::unlink(file.c_str());
    error = "the secret file " + file.string() + " cannot be written";
  }
  return ok;
}

}  // namespace

bool secret_from_file(const std::filesystem::path& file, std::string& secret, std::string& error) {
  if (::access(file.c_str(), F_OK) != 0) {
    std::error_code ec;
    if (file.has_parent_path())
      std::filesystem::create_directories(file.parent_path(), ec);
    if (!make_secret(file, error)) {
      if (error.empty())
        error = "the secret file " + file.string() + " cannot be made: " + std::strerror(errno);
      return false;
    }
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "the secret file " + file.string() + " cannot be read: " + std::strerror(errno);
    return false;
  }
  // One byte over the maximum: 4096 characters and a newline pass once trimmed, while 4097
  // characters are refused.
  std::string text(kMaxSecret + 1, '\0');
  std::size_t got = 0;
  for (ssize_t n; got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(fd);
  text.resize(got);
  text = trimmed(text);
  if (text.size() < kMinSecret || text.size() > kMaxSecret) {
    error = "the secret file " + file.string() + " must hold 32 to 4096 characters";
    return false;
  }
  secret = text;
  return true;
}

bool secret_from_environment(std::string& secret, std::string& error) {
  const char* value = std::getenv("DRIFTMARK_BOARD_SECRET");
  if (!value)
    return false;
  secret = trimmed(value);
  // A short value still returns true, since the variable is set; the caller must look at error,
  // with secret left empty.
  if (secret.size() < kMinSecret) {
    error = "DRIFTMARK_BOARD_SECRET must hold at least 32 characters";
    secret.clear();
  }
  return true;
}

}  // namespace board
