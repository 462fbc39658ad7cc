#include "app/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "app/files_system.hpp"
#include "app/process.hpp"
#include "content/message.hpp"

namespace app {

namespace fs = std::filesystem;
using namespace files_system;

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

}  // namespace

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
    if (saved_flags_ != -1)
      restore_flags(fd_, saved_flags_);
  }
  const int closed = close_fd(fd_);
  fd_ = -1;
  return closed;
}

bool OutputFile::open_standard_output(std::string& error) {
  shown_ = "standard output";
  fd_ = duplicate_standard_output();
  in_place_ = true;
  // No standard output at all (Windows, started with it closed): the first write fails and says
  // so, and the other outputs are still written, as when it closes while the game runs.
  (void)error;
  if (fd_ < 0)
    return true;
  saved_flags_ = flags_of(fd_);
  watch_output(fd_);
  return true;
}

bool OutputFile::open(const std::string& path, std::string& error) {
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
  Target target = find_target(asked);
  if (!target.refusal.empty())
    return refuse(target.refusal);
  if (target.fd >= 0) {
    fd_ = target.fd;
    in_place_ = true;
    saved_flags_ = target.saved_flags;
    watch_output(fd_);
    return true;
  }
  final_ = std::move(target.final);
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
  keep_permissions(fd_, final_);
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
    const long long n = write_some(fd_, bytes.data(), chunk);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int err = n < 0 ? errno : EIO;
    const AfterFailedWrite next = after_failed_write(fd_, err);
    if (next == AfterFailedWrite::retry)
      continue;
    if (next == AfterFailedWrite::reader_stalled) {
      // The signal made this descriptor non-blocking: its reader has taken nothing since.
      failed_ = true;
      error = shown_ + ": stopped before it was written whole (the reader took no more)";
      return false;
    }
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
