/*
 * Reads and writes whole files in binary mode and gives a test its own copy of the data directory.
 * The constructor makes the copy, doc and set_doc work on its game.json, and the destructor
 * deletes it.
 */
#include "sim/files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

DataCopy::DataCopy(const std::string& name) {
  // A parameterised test's name holds a '/', which would make a nested folder.
  std::string folder = "driftmark-" + name + "-" + std::to_string(std::random_device{}());
  std::replace(folder.begin(), folder.end(), '/', '_');
  std::replace(folder.begin(), folder.end(), '\\', '_');
  root_ = fs::temp_directory_path() / folder;
  // Clears leftovers in case the random number repeats an earlier folder's.
  fs::remove_all(root_);
  fs::create_directories(root_);
  fs::copy(DRIFTMARK_DATA_DIR, dir(), fs::copy_options::recursive);
}

DataCopy::~DataCopy() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

nlohmann::json DataCopy::doc() const {
  // An unreadable file comes back empty, and parse throws on that.
  return nlohmann::json::parse(read_file(dir() / "game.json"));
}

void DataCopy::set_doc(const nlohmann::json& doc) const {
  write_file(dir() / "game.json", doc.dump(1));
}

}  // namespace sim
