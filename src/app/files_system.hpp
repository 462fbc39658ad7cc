#pragma once
// What the files of the command line ask of the system, one half for each (files_posix.cpp,
// files_windows.cpp): where a name leads, how a file is made, replaced and closed, and what a
// write that failed does next. `err` is the system's own code; reason_of() words it.

#include <cstddef>
#include <filesystem>
#include <string>

namespace app::files_system {

// Where an output goes, found before anything is written: refused, written in place through a
// descriptor, or written under a temporary name that then replaces `final`.
struct Target {
  std::string refusal;   // why the name cannot be written ("is a directory"); empty when it can
  int fd = -1;           // the descriptor written in place, or -1
  int saved_flags = -1;  // that descriptor's flags, given back when it is closed (-1: none)
  std::filesystem::path final;
};
Target find_target(const std::filesystem::path& asked);

// The file a name leads to through its symbolic links, dangling ones too: a replaced link keeps
// pointing where it did, and a dangling one gets its target written. Empty with `err` set when
// the links go round in circles.
std::filesystem::path link_target(const std::filesystem::path& path, int& err);

// Opens a file that nobody else has: never one that was already there.
int create_new(const std::filesystem::path& p, int& err);
bool already_exists(int err);
std::string reason_of(int err);
// A file that is replaced keeps its permissions (and, where this process may give them, its
// owner and group).
void keep_permissions(int fd, const std::filesystem::path& replaced);
// Replaces `to` by `from`.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, int& err);

// A descriptor of this process's own standard output, or -1 where there is none.
int duplicate_standard_output();
// A descriptor's flags (-1 where there are none to give back), and giving them back.
int flags_of(int fd);
void restore_flags(int fd, int flags);
int close_fd(int fd);

// Writes up to `size` bytes, as the system's write() does: how many, or -1 with errno set.
long long write_some(int fd, const char* bytes, std::size_t size);
// After a write failed with `err`: try again, give up because the reader stopped taking bytes
// after a stop signal, or fail.
enum class AfterFailedWrite { retry, reader_stalled, fail };
AfterFailedWrite after_failed_write(int fd, int err);

}  // namespace app::files_system
