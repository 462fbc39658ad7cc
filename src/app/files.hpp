#pragma once
// The files named on the command line. What the game reads (scripts, recordings) must be a
// regular file of a sensible size; what it writes goes to a temporary file beside the asked name
// and takes that name only when it is whole, so a failed write, a full disk or a signal never
// leaves half a file under it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// An input script or a recording larger than this is refused: an hour of play with a key change
// in every frame takes about 4 MB.
inline constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;

// Why a call failed, from its errno: " (No space left on device)", or nothing for 0.
std::string error_reason(int err);

// Reads a regular file of at most `max_bytes` into `text`; on failure `error` is one line naming
// the file.
bool read_input_file(const std::string& path, std::uintmax_t max_bytes, std::string& text,
                     std::string& error);

// One output file. open() creates the temporary file (so a path that cannot be written is found
// before the game runs); write() and commit() report every failed write, fflush and fclose;
// commit() renames the temporary file to the asked name. Not committed, the temporary file is
// removed. A path that is not a regular file (a terminal, a pipe, /dev/null) is written in place.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool open(const std::string& path, std::string& error);
  std::FILE* stream() const { return file_; }
  bool write(std::string_view bytes, std::string& error);
  bool commit(std::string& error);
  const std::string& path() const { return path_; }

 private:
  bool failed(std::string& error);

  std::string path_;  // as asked
  std::filesystem::path final_, temp_;
  std::FILE* file_ = nullptr;
};

// The files the command line names for reading and for writing, each with its option: the same
// file named twice (by any path to it) is refused with one line naming both options. Standard
// output ("-" for --trace) is not a file here.
struct NamedFile {
  const char* option;
  std::string path;
};
std::optional<std::string> same_file_named_twice(const NamedFile* files, std::size_t count);

}  // namespace app
