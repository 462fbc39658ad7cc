#include <fstream>

#include "content/data_field.hpp"

namespace content::data {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

}  // namespace

// Reads a file that the data file names, refusing any path that leads outside the directory.
engine::Bytes read_asset(const fs::path& dir, const Field& f) {
  const std::string name = f.str();
  // A path ends at a zero byte for the system: the file opened would not be the one named.
  if (name.find('\0') != std::string::npos)
    f.fail(quote(name) + " holds a zero byte");
  const fs::path rel(name);
  if (name.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory() ||
      name.find('\\') != std::string::npos) {
    f.fail(quote(name) + " must be a relative path inside the data directory");
  }
  for (const fs::path& part : rel) {
    if (part == "..")
      f.fail(quote(name) + " leads outside the data directory");
  }
  std::error_code ec;
  const fs::path base = fs::canonical(dir, ec);
  if (ec)
    f.fail(quote(name) + " cannot be resolved: " + ec.message());
  const fs::path full = fs::weakly_canonical(dir / rel, ec);
  if (ec)
    f.fail(quote(name) + " cannot be resolved: " + ec.message());
  // Symbolic links may not lead out either.
  auto b = base.begin(), p = full.begin();
  for (; b != base.end(); ++b, ++p) {
    if (p == full.end() || *b != *p)
      f.fail(quote(name) + " leads outside the data directory");
  }
  if (!fs::is_regular_file(full, ec))
    f.fail("file " + quote(name) + " not found");
  const std::uintmax_t size = fs::file_size(full, ec);
  if (ec)
    f.fail("file " + quote(name) + " cannot be read: " + ec.message());
  if (size > kMaxFileBytes)
    f.fail("file " + quote(name) + " is larger than 64 MiB");
  std::ifstream in(full, std::ios::binary);
  engine::Bytes bytes(static_cast<std::size_t>(size));  // not filled before it is read
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    f.fail("file " + quote(name) + " cannot be read");
  }
  return bytes;
}

}  // namespace content::data
