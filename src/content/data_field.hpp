#pragma once
// What the loader of game.json shares between the parts that read its sections: a JSON value with
// the path by which messages name it, the limits the file is held to, and the reading of the
// asset files it names. Seen by content/ alone (it needs the JSON library, which content keeps to
// itself).

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/load_error.hpp"
#include "content/message.hpp"
#include "engine/resources.hpp"

namespace content::data {

using nlohmann::json;

// Limits on game.json, far above what a room needs (the shipped one is 3 KB and 300 values; a room
// of 100,000 placed instances fits), so that a padded or deeply nested file is refused before the
// parser's tree takes more than about 150 MB.
inline constexpr std::uintmax_t kMaxJsonBytes = 16u << 20;
inline constexpr std::size_t kMaxJsonValues = 1'000'000;
inline constexpr int kMaxJsonDepth = 32;

// A JSON value together with the path by which messages name it ("rooms[0].layers[1].depth").
class Field {
 public:
  Field(const json& v, std::string path, const std::string& file)
      : v_(v), path_(std::move(path)), file_(file) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw LoadError(file_ + ": " + (path_.empty() ? "top level" : path_) + ": " + what);
  }
  const std::string& path() const { return path_; }
  const json& raw() const { return v_; }

  Field at(const char* key) const {
    if (!v_.is_object())
      fail("must be an object");
    const auto it = v_.find(key);
    if (it == v_.end())
      Field(v_, join(key), file_).fail("missing");
    return Field(*it, join(key), file_);
  }
  bool has(const char* key) const { return v_.is_object() && v_.contains(key); }
  Field at(std::size_t i) const { return element(v_[i], i); }
  // v as the i-th element of this array.
  Field element(const json& v, std::size_t i) const {
    return Field(v, path_ + "[" + std::to_string(i) + "]", file_);
  }
  std::size_t array_size() const {
    if (!v_.is_array())
      fail("must be an array");
    return v_.size();
  }
  std::string str() const {
    if (!v_.is_string())
      fail("must be a string");
    return v_.get<std::string>();
  }
  bool boolean() const {
    if (!v_.is_boolean())
      fail("must be true or false");
    return v_.get<bool>();
  }
  std::int64_t integer(std::int64_t lo, std::int64_t hi) const {
    if (!v_.is_number())
      fail("must be a number");
    const double d = v_.get<double>();
    if (!v_.is_number_integer() && !v_.is_number_unsigned() && d != std::trunc(d)) {
      fail("must be a whole number");
    }
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) {
      fail("must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<std::int64_t>(d);
  }
  double real(double lo, double hi) const {
    if (!v_.is_number())
      fail("must be a number");
    const double d = v_.get<double>();
    if (!(d >= lo && d <= hi)) {
      std::ostringstream s;
      s << "must be from " << lo << " to " << hi;
      fail(s.str());
    }
    return d;
  }

 private:
  std::string join(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
  const json& v_;
  std::string path_;
  const std::string& file_;
};

// Reads a file that the data file names, refusing any path that leads outside the directory.
engine::Bytes read_asset(const std::filesystem::path& dir, const Field& f);

// The index of the item of that name, or -1.
template <class T>
int index_of(const std::vector<T>& items, const std::string& name) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].name == name)
      return static_cast<int>(i);
  }
  return -1;
}

// Names must be unique within a kind.
template <class T>
void check_unique(const std::vector<T>& items, const Field& list) {
  std::set<std::string> seen;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!seen.insert(items[i].name).second) {
      list.at(i).at("name").fail(quote(items[i].name) + " is defined twice");
    }
  }
}

}  // namespace content::data
