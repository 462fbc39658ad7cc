#pragma once
// game.json parsed, with its limits held as it is read.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "content/data_field.hpp"

namespace content::data {

// game.json as the loader holds it: the parsed JSON, except for the rooms' lists of placed
// instances, which are most of a large room's file and are kept as a list of records instead of
// a JSON object each (a few hundred bytes apiece). In the JSON, such a list is a binary value that
// gives its index in `lists` (JSON text cannot make a binary value).
struct Placed {
  static constexpr std::uint32_t kKept = 0xFFFFFFFF;
  std::uint32_t name;  // index in Document::names; kKept: an element of another form, as JSON
  std::uint32_t
      kept_or_scales;  // kKept: its index in PlacedList::kept; else has_xscale | has_yscale
  double x, y, image_xscale, image_yscale;
};
constexpr std::uint32_t kHasXscale = 1;
constexpr std::uint32_t kHasYscale = 2;

struct PlacedList {
  std::vector<Placed> items;
  // The elements that are not an object with a string "object" and numbers "x" and "y" (and
  // numbers for the scales it has): they are read as JSON, which names what is wrong with them.
  std::vector<json> kept;
};

constexpr std::uint64_t kPlacedListSubtype = 0x44;

struct Document {
  json root;
  std::vector<std::string> names;  // the objects' names that the records give
  std::vector<PlacedList> lists;

  // The list a value of the JSON stands for, or null for a value of the text.
  PlacedList* placed(const json& v) {
    if (!v.is_binary() || v.get_binary().subtype() != kPlacedListSubtype)
      return nullptr;
    std::uint32_t index = 0;
    std::memcpy(&index, v.get_binary().data(), sizeof index);
    return &lists[index];
  }
};

// Parses game.json into a Document, or throws LoadError: not JSON, or past the limits.
Document parse_document(const std::string& text, const std::string& file);

}  // namespace content::data
