#pragma once
// The files named on the command line. What the game reads (scripts, recordings) must be a
// regular file of a sensible size; what it writes goes to a temporary file beside the asked name
// and takes that name only when it is whole, so a failed write, a full disk or a signal never
// leaves half a file under it. Names are UTF-8 on every system (app/paths.hpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/paths.hpp"

namespace app {

// An input script or a recording larger than this is refused: an hour of play with a key change
// in every frame takes about 4 MB.
inline constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;

// Reads a regular file of at most `max_bytes` into `text`; on failure `error` is one line naming
// the file.
bool read_input_file(const std::string& path, std::uintmax_t max_bytes, std::string& text,
                     std::string& error);

// One output file. open() finds out where the bytes will go, so a path that cannot be written is
// found before the game runs; write() and commit() report every failed write and close; commit()
// gives the file its name. Never committed, the temporary file is removed.
//
// A regular file (or a name that does not exist yet) is written under a temporary name of its
// own beside the file the name leads to (through symbolic links, dangling ones too), created
// for this run alone, and renamed over it when whole; a file replaced so keeps its permissions.
// A device, a pipe or the file that standard output or error already is (`--trace /dev/stdout
// >> log`) is written in place, through the descriptor the shell opened where it is one of
// those, so `>>` appends. Once a stop signal has arrived, a write in place that would wait for
// a reader gives up instead, so a stalled pipe cannot hold the game.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool open(const std::string& path, std::string& error);
  // Standard output, in place; named "standard output" in messages. Where there is none, the
  // first write fails.
  bool open_standard_output(std::string& error);
  bool write(std::string_view bytes, std::string& error);
  bool commit(std::string& error);
  bool in_place() const { return in_place_; }

 private:
  bool fail_write(int err, std::string& error);
  int close_descriptor();

  std::string shown_;  // the name as messages give it
  std::filesystem::path final_, temp_;
  int fd_ = -1;
  int saved_flags_ = -1;  // a descriptor written in place gets its flags back when closed
  bool in_place_ = false;
  bool failed_ = false;
};

// Writes `bytes` as the whole file `path`, as an OutputFile does: under a temporary name that
// takes the file's name only once everything is written and closed, so the old file stays as it
// was on any failure, and a replaced file keeps its permissions. `error` is one line naming it.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error);

// The files the command line names for reading and for writing, each with its option: the same
// file named twice (by any path to it) is refused with one line naming both options. Standard
// output ("-" for --trace) is not a file here.
struct NamedFile {
  const char* option;
  std::string path;
};
std::optional<std::string> same_file_named_twice(const NamedFile* files, std::size_t count);

// An output that would write over what the game runs from: the executable itself, or anything
// in the data directory (its files, and any name it may read there later). One line naming the
// option, or nothing. Devices and pipes are never in the way.
std::optional<std::string> output_in_the_way(const NamedFile* outputs, std::size_t count,
                                             const std::filesystem::path& data_dir,
                                             const std::filesystem::path& executable);

}  // namespace app
