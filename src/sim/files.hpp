#pragma once
// Files for tests: whole files read and written as bytes, and a copy of the shipped data directory
// for a test to change.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace sim {

// The whole file, as bytes; empty if it cannot be read. The file is closed on return (Windows
// removes no file that is open).
std::string read_file(const std::filesystem::path& path);
// Replaces the file with the bytes.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A copy of the shipped data directory in a folder of its own in the temporary directory, named
// after `name` and unique to this copy; removed again at the end.
class DataCopy {
 public:
  explicit DataCopy(const std::string& name);
  ~DataCopy();
  DataCopy(const DataCopy&) = delete;
  DataCopy& operator=(const DataCopy&) = delete;

  std::filesystem::path dir() const { return root_ / "data"; }
  nlohmann::json doc() const;
  void set_doc(const nlohmann::json& doc) const;

 private:
  std::filesystem::path root_;
};

}  // namespace sim
