#include "content/pad_mappings.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace content {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The platform a mapping line names, as SDL finds it: after the first "platform:", up to the
// next comma. None (SDL skips the line) without a comma after it.
bool line_platform(std::string_view line, std::string_view& platform) {
  constexpr std::string_view kField = "platform:";
  const std::size_t at = line.find(kField);
  if (at == std::string_view::npos)
    return false;
  const std::size_t from = at + kField.size();
  const std::size_t comma = line.find(',', from);
  if (comma == std::string_view::npos)
    return false;
  platform = line.substr(from, comma - from);
  return true;
}

}  // namespace

bool pad_mappings_for(std::string_view text, std::string_view platform, PadMappings& out,
                      std::string& error) {
  // SDL takes the lines in order, a later line for a pad replacing the earlier: the last line of
  // each pad is the one that counts, and SDL is handed each pad once. A line with a hint field
  // counts only if SDL's hint says so as it is added, so such lines are handed on as they are.
  std::vector<std::string_view> kept;
  std::unordered_map<std::string, std::size_t> slot_of;  // a pad's GUID, lower case: its line
  std::size_t pads = 0;                                  // lines handed on
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::string_view named;
    if (!line_platform(line, named) || !same_ignoring_case(named, platform))
      continue;
    if (line.find("hint:") == std::string_view::npos) {
      std::string guid(line.substr(0, line.find(',')));
      for (char& c : guid)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto [it, added] = slot_of.try_emplace(std::move(guid), kept.size());
      if (!added) {
        kept[it->second] = line;
        continue;
      }
    }
    if (++pads > kMaxPadMappings) {
      error = "maps more than " + std::to_string(kMaxPadMappings) + " pads for " +
              std::string(platform);
      return false;
    }
    kept.push_back(line);
  }
  out.text.clear();
  for (const std::string_view line : kept) {
    out.text.append(line);
    out.text += '\n';
  }
  out.count = kept.size();
  return true;
}

bool read_pad_mappings(const std::filesystem::path& file, std::string_view platform,
                       PadMappings& out, std::string& error) {
  out = PadMappings{};
  std::error_code ec;
  if (!std::filesystem::exists(file, ec))
    return true;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "not a regular file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxPadMappingsBytes) {
    error = "unreadable or larger than 4 MiB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (!in && !in.eof()) {
    error = "cannot be read";
    return false;
  }
  return pad_mappings_for(text, platform, out, error);
}

}  // namespace content
