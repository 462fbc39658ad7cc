#include "content/game_data.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "content/decode.hpp"
#include "content/message.hpp"

namespace content {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

// Limits on game.json, far above what a room needs (the shipped one is 3 KB and 300 values; a room
// of 100,000 placed instances fits), so that a padded or deeply nested file is refused before the
// parser's tree takes more than about 150 MB.
constexpr std::uintmax_t kMaxJsonBytes = 16u << 20;
constexpr std::size_t kMaxJsonValues = 1'000'000;
constexpr int kMaxJsonDepth = 32;

// How far from the room's origin an instance may be placed, and how far it may be stretched.
constexpr double kFar = 1e6;
constexpr double kMaxScale = 1e4;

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
std::vector<std::uint8_t> read_asset(const fs::path& dir, const Field& f) {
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
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    f.fail("file " + quote(name) + " cannot be read");
  }
  return bytes;
}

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

engine::Sprite parse_sprite(const Field& f, const fs::path& dir) {
  engine::Sprite s;
  s.name = f.at("name").str();
  const Field image = f.at("image");
  const int w = static_cast<int>(f.at("width").integer(1, 4096));
  const int h = static_cast<int>(f.at("height").integer(1, 4096));
  const Field origin = f.at("origin");
  if (origin.array_size() != 2)
    origin.fail("must be [x, y]");
  s.xorigin = static_cast<int>(origin.at(std::size_t{0}).integer(-4096, 8192));
  s.yorigin = static_cast<int>(origin.at(std::size_t{1}).integer(-4096, 8192));
  const Field mask = f.at("mask");
  if (mask.array_size() != 4)
    mask.fail("must be [left, top, right, bottom]");
  s.mask.left = static_cast<int>(mask.at(std::size_t{0}).integer(0, w - 1));
  s.mask.top = static_cast<int>(mask.at(std::size_t{1}).integer(0, h - 1));
  s.mask.right = static_cast<int>(mask.at(std::size_t{2}).integer(s.mask.left, w - 1));
  s.mask.bottom = static_cast<int>(mask.at(std::size_t{3}).integer(s.mask.top, h - 1));
  const std::vector<std::uint8_t> bytes = read_asset(dir, image);
  std::string why;
  if (!decode_png(bytes, s.image, why))
    image.fail(quote(image.str()) + ": " + why);
  if (s.image.width != w || s.image.height != h) {
    image.fail(quote(image.str()) + " is " + std::to_string(s.image.width) + "x" +
               std::to_string(s.image.height) + ", the sprite says " + std::to_string(w) + "x" +
               std::to_string(h));
  }
  return s;
}

engine::Sound parse_sound(const Field& f, const fs::path& dir,
                          const std::set<std::string>& groups) {
  engine::Sound s;
  s.name = f.at("name").str();
  if (f.has("group")) {
    const Field g = f.at("group");
    if (!groups.count(g.str()))
      g.fail("unknown audio group " + quote(g.str()));
  }
  const Field file = f.at("file");
  s.wav = read_asset(dir, file);
  std::string why;
  if (!inspect_wav(s.wav, s.length_ns, why))
    file.fail(quote(file.str()) + ": " + why);
  return s;
}

engine::Font parse_font(const Field& f, const fs::path& dir) {
  engine::Font font;
  font.name = f.at("name").str();
  font.face = f.at("face").str();
  font.chars = f.at("chars").str();
  if (font.chars.empty())
    f.at("chars").fail("must not be empty");
  for (unsigned char c : font.chars) {
    if (c < 32 || c > 126)
      f.at("chars").fail("only printable ASCII characters are supported");
  }
  font.glyph_width = static_cast<int>(f.at("glyph_width").integer(1, 256));
  font.glyph_height = static_cast<int>(f.at("glyph_height").integer(1, 256));
  font.advance = static_cast<int>(f.at("advance").integer(0, 512));
  font.scale = static_cast<int>(f.at("scale").integer(1, 64));
  const Field image = f.at("image");
  const std::vector<std::uint8_t> bytes = read_asset(dir, image);
  std::string why;
  if (!decode_png(bytes, font.image, why))
    image.fail(quote(image.str()) + ": " + why);
  const std::int64_t want_w =
      static_cast<std::int64_t>(font.glyph_width) * static_cast<std::int64_t>(font.chars.size());
  if (font.image.width != want_w || font.image.height != font.glyph_height) {
    image.fail(quote(image.str()) + " must be one row of " + std::to_string(font.chars.size()) +
               " cells of " + std::to_string(font.glyph_width) + "x" +
               std::to_string(font.glyph_height));
  }
  return font;
}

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

// Builds the Document as the parser reads the text, and holds the file to its limits on values
// and depth as it goes, so that a padded or deeply nested file is refused before its tree grows.
// (The parser's own callback could hold the limits, but it walks the enclosing array at the end
// of every object in it, which is quadratic in the length of a list of instances.) The JSON is
// the one nlohmann's parser makes: a key given twice keeps its last value.
class DocumentBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit DocumentBuilder(Document& doc) : doc_(doc) {}

  bool null() { return scalar(nullptr); }
  bool boolean(bool v) { return scalar(v); }
  bool number_integer(number_integer_t v) { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) { return scalar(v); }
  bool string(string_t& v) { return scalar(v); }
  bool binary(binary_t& v) { return scalar(json::binary(v)); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    if (!count())
      return false;
    Frame& f = frames_.back();
    f.slot = &(*f.node)[k];
    f.key_leads_on = k == kLeadsOn[static_cast<int>(f.role)];
    return true;
  }
  // The parser's errors as its own exceptions, as the parse into a tree throws them.
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

  std::string broken;  // which limit stopped the parse, or empty

 private:
  // Where a container is: the path to a list of placed instances is the top level's "rooms", an
  // object in it, its "layers", an object in that, and its "instances".
  enum class Role { other, top, rooms, room, layers, layer, instances };
  static constexpr const char* kLeadsOn[] = {"", "rooms", "", "layers", "", "instances", ""};

  struct Frame {
    json* node;  // null for a list of placed instances
    Role role;
    json* slot = nullptr;       // in an object: the value of the last key
    bool key_leads_on = false;  // in an object: the last key is the one its role leads on by
    std::uint32_t list = 0;     // a list of placed instances: its index
  };

  bool count() {
    if (++values_ <= kMaxJsonValues)
      return true;
    broken = "more than " + std::to_string(kMaxJsonValues) + " values";
    return false;
  }

  // The role a container opened now has.
  Role role_of_new(bool array) const {
    if (frames_.empty())
      return array ? Role::other : Role::top;
    const Frame& f = frames_.back();
    if (array && f.key_leads_on && f.role == Role::top)
      return Role::rooms;
    if (array && f.key_leads_on && f.role == Role::room)
      return Role::layers;
    if (array && f.key_leads_on && f.role == Role::layer)
      return Role::instances;
    if (!array && f.role == Role::rooms)
      return Role::room;
    if (!array && f.role == Role::layers)
      return Role::layer;
    return Role::other;
  }

  // Puts v where the parser is (the top, the array's end, the object's last key) and returns it
  // there. In a list of placed instances each element is built on its own first.
  json* place(json&& v) {
    if (frames_.empty()) {
      doc_.root = std::move(v);
      return &doc_.root;
    }
    Frame& f = frames_.back();
    if (f.role == Role::instances) {
      element_ = std::move(v);
      return &element_;
    }
    if (f.node->is_array()) {
      f.node->push_back(std::move(v));
      return &f.node->back();
    }
    *f.slot = std::move(v);
    return f.slot;
  }

  template <class T>
  bool scalar(T&& v) {
    if (!count())
      return false;
    place(json(std::forward<T>(v)));
    if (!frames_.empty() && frames_.back().role == Role::instances)
      add_element();
    return true;
  }

  bool open(json&& empty) {
    if (static_cast<int>(frames_.size()) >= kMaxJsonDepth) {
      broken = "nested more than " + std::to_string(kMaxJsonDepth) + " deep";
      return false;
    }
    if (!count())
      return false;
    const Role role = role_of_new(empty.is_array());
    if (role != Role::instances) {
      frames_.push_back({place(std::move(empty)), role});
      return true;
    }
    const auto index = static_cast<std::uint32_t>(doc_.lists.size());
    doc_.lists.emplace_back();
    std::vector<std::uint8_t> bytes(sizeof index);
    std::memcpy(bytes.data(), &index, sizeof index);
    place(json::binary(std::move(bytes), kPlacedListSubtype));
    frames_.push_back({nullptr, Role::instances});
    frames_.back().list = index;
    return true;
  }

  bool close() {
    frames_.pop_back();
    if (!frames_.empty() && frames_.back().role == Role::instances)
      add_element();
    return true;
  }

  // The element just built, into the list as a record if it has the usual form.
  void add_element() {
    PlacedList& list = doc_.lists[frames_.back().list];
    Placed p{Placed::kKept, 0, 0, 0, 1, 1};
    if (element_.is_object()) {
      const auto obj = element_.find("object");
      const auto x = element_.find("x");
      const auto y = element_.find("y");
      const auto xs = element_.find("image_xscale");
      const auto ys = element_.find("image_yscale");
      const auto end = element_.end();
      if (obj != end && obj->is_string() && x != end && x->is_number() && y != end &&
          y->is_number() && (xs == end || xs->is_number()) && (ys == end || ys->is_number())) {
        p.name = name_index(obj->get_ref<const std::string&>());
        p.x = x->get<double>();
        p.y = y->get<double>();
        if (xs != end) {
          p.kept_or_scales |= kHasXscale;
          p.image_xscale = xs->get<double>();
        }
        if (ys != end) {
          p.kept_or_scales |= kHasYscale;
          p.image_yscale = ys->get<double>();
        }
      }
    }
    if (p.name == Placed::kKept) {
      p.kept_or_scales = static_cast<std::uint32_t>(list.kept.size());
      list.kept.push_back(std::move(element_));
    }
    list.items.push_back(p);
    element_ = json();
  }

  std::uint32_t name_index(const std::string& name) {
    const auto [it, added] =
        name_indices_.try_emplace(name, static_cast<std::uint32_t>(doc_.names.size()));
    if (added)
      doc_.names.push_back(name);
    return it->second;
  }

  Document& doc_;
  std::vector<Frame> frames_;
  json element_;  // the element of a list of placed instances being built
  std::map<std::string, std::uint32_t> name_indices_;
  std::size_t values_ = 0;
};

// Parses game.json into a Document, or throws LoadError: not JSON, or past the limits.
Document parse_document(const std::string& text, const std::string& file) {
  Document doc;
  try {
    DocumentBuilder builder(doc);
    if (!json::sax_parse(text, &builder))
      throw LoadError(file + ": " + builder.broken);
  } catch (const json::parse_error& e) {
    throw LoadError(file + ": not valid JSON (byte " + std::to_string(e.byte) + ")");
  } catch (const json::out_of_range&) {
    // A number too large for a double (1e400) is refused by the parser with this one.
    throw LoadError(file + ": not valid JSON (a number out of range)");
  }
  return doc;
}

// One placed instance, read from its JSON.
engine::PlacedInstance parse_placed(const Field& inst,
                                    const std::vector<engine::ObjectInfo>& objects) {
  engine::PlacedInstance p;
  const Field obj = inst.at("object");
  p.object = index_of(objects, obj.str());
  if (p.object < 0)
    obj.fail("unknown object " + quote(obj.str()));
  p.x = inst.at("x").real(-kFar, kFar);
  p.y = inst.at("y").real(-kFar, kFar);
  if (inst.has("image_xscale"))
    p.image_xscale = inst.at("image_xscale").real(-kMaxScale, kMaxScale);
  if (inst.has("image_yscale"))
    p.image_yscale = inst.at("image_yscale").real(-kMaxScale, kMaxScale);
  return p;
}

// A list of placed instances kept as records. A record that the checks refuse is made JSON
// again and read as such, so that its message is the one the JSON gets.
void parse_placed_list(PlacedList& list, const Field& field, const Document& doc,
                       const std::vector<engine::ObjectInfo>& objects,
                       std::vector<engine::PlacedInstance>& out) {
  std::vector<int> object_of(doc.names.size(), -2);  // -2: not looked up yet
  out.reserve(out.size() + list.items.size());
  for (std::size_t k = 0; k < list.items.size(); ++k) {
    const Placed& r = list.items[k];
    if (r.name == Placed::kKept) {
      out.push_back(parse_placed(field.element(list.kept[r.kept_or_scales], k), objects));
      continue;
    }
    int& object = object_of[r.name];
    if (object == -2)
      object = index_of(objects, doc.names[r.name]);
    const auto in = [](double v, double bound) { return v >= -bound && v <= bound; };
    if (object >= 0 && in(r.x, kFar) && in(r.y, kFar) && in(r.image_xscale, kMaxScale) &&
        in(r.image_yscale, kMaxScale)) {
      out.push_back({object, r.x, r.y, r.image_xscale, r.image_yscale});
      continue;
    }
    json j = {{"object", doc.names[r.name]}, {"x", r.x}, {"y", r.y}};
    if (r.kept_or_scales & kHasXscale)
      j["image_xscale"] = r.image_xscale;
    if (r.kept_or_scales & kHasYscale)
      j["image_yscale"] = r.image_yscale;
    out.push_back(parse_placed(field.element(j, k), objects));
  }
  // Done with: the records go before the next list is read.
  list = PlacedList();
}

engine::Room parse_room(const Field& f, Document& doc,
                        const std::vector<engine::ObjectInfo>& objects) {
  engine::Room room;
  room.name = f.at("name").str();
  room.width = static_cast<int>(f.at("width").integer(1, 16384));
  room.height = static_cast<int>(f.at("height").integer(1, 16384));
  const Field layers = f.at("layers");
  std::set<std::string> layer_names;
  for (std::size_t i = 0; i < layers.array_size(); ++i) {
    const Field lf = layers.at(i);
    engine::Layer layer;
    layer.name = lf.at("name").str();
    if (!layer_names.insert(layer.name).second) {
      lf.at("name").fail(quote(layer.name) + " is defined twice");
    }
    layer.depth = static_cast<int>(lf.at("depth").integer(-1000000, 1000000));
    if (lf.has("colour"))
      layer.colour = static_cast<engine::Colour>(lf.at("colour").integer(0, 0xFFFFFF));
    if (lf.has("instances")) {
      const Field list = lf.at("instances");
      if (PlacedList* placed = doc.placed(list.raw())) {
        parse_placed_list(*placed, list, doc, objects, layer.instances);
      } else {
        for (std::size_t k = 0; k < list.array_size(); ++k)
          layer.instances.push_back(parse_placed(list.at(k), objects));
      }
    }
    room.layers.push_back(std::move(layer));
  }
  return room;
}

// Every name the code refers to by index must be there, at that index.
template <class T>
void check_indices(const std::vector<T>& items, const std::vector<std::string>& want,
                   const Field& list, const char* kind) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i >= items.size()) {
      list.fail(std::string("needs ") + kind + " " + quote(want[i]) + " at index " +
                std::to_string(i));
    }
    if (items[i].name != want[i]) {
      list.at(i).at("name").fail("is " + quote(items[i].name) + ", the game needs " +
                                 quote(want[i]) + " at index " + std::to_string(i));
    }
  }
}

// The game's data from the parsed document.
engine::GameData game_data(Document& doc, const fs::path& dir, const Requirements& req,
                           const std::string& file) {
  const Field top(doc.root, "", file);
  if (!doc.root.is_object())
    top.fail("must be an object");
  engine::GameData data;

  std::set<std::string> groups;
  if (top.has("audio_groups")) {
    const Field g = top.at("audio_groups");
    for (std::size_t i = 0; i < g.array_size(); ++i)
      groups.insert(g.at(i).str());
  }

  const Field sprites = top.at("sprites");
  for (std::size_t i = 0; i < sprites.array_size(); ++i) {
    data.sprites.push_back(parse_sprite(sprites.at(i), dir));
  }
  check_unique(data.sprites, sprites);

  const Field objects = top.at("objects");
  for (std::size_t i = 0; i < objects.array_size(); ++i) {
    const Field o = objects.at(i);
    engine::ObjectInfo info;
    info.name = o.at("name").str();
    const Field sprite = o.at("sprite");
    if (!sprite.raw().is_null()) {
      info.sprite = index_of(data.sprites, sprite.str());
      if (info.sprite < 0)
        sprite.fail("unknown sprite " + quote(sprite.str()));
    }
    info.visible = o.at("visible").boolean();
    // A restart must rebuild every instance, so nothing may outlive its room.
    if (o.at("persistent").boolean())
      o.at("persistent").fail("must be false: every room start rebuilds all instances");
    data.objects.push_back(std::move(info));
  }
  check_unique(data.objects, objects);
  check_indices(data.objects, req.objects, objects, "object");
  if (data.objects.size() > req.objects.size()) {
    objects.at(req.objects.size())
        .at("name")
        .fail("unknown object " + quote(data.objects[req.objects.size()].name));
  }

  const Field sounds = top.at("sounds");
  for (std::size_t i = 0; i < sounds.array_size(); ++i) {
    data.sounds.push_back(parse_sound(sounds.at(i), dir, groups));
  }
  check_unique(data.sounds, sounds);
  check_indices(data.sounds, req.sounds, sounds, "sound");

  const Field fonts = top.at("fonts");
  for (std::size_t i = 0; i < fonts.array_size(); ++i)
    data.fonts.push_back(parse_font(fonts.at(i), dir));
  check_unique(data.fonts, fonts);
  check_indices(data.fonts, req.fonts, fonts, "font");

  const Field rooms = top.at("rooms");
  for (std::size_t i = 0; i < rooms.array_size(); ++i) {
    data.rooms.push_back(parse_room(rooms.at(i), doc, data.objects));
  }
  check_unique(data.rooms, rooms);
  data.start_room = index_of(data.rooms, req.start_room);
  if (data.start_room < 0)
    rooms.fail("needs the room " + quote(req.start_room));

  const engine::Room& start = data.rooms[static_cast<std::size_t>(data.start_room)];
  const Field start_field = rooms.at(static_cast<std::size_t>(data.start_room));
  for (const std::string& name : req.one_each) {
    const int obj = index_of(data.objects, name);
    int count = 0;
    for (const engine::Layer& layer : start.layers) {
      for (const engine::PlacedInstance& p : layer.instances)
        count += p.object == obj ? 1 : 0;
    }
    if (count != 1) {
      start_field.at("layers").fail("must place exactly one " + name + " (found " +
                                    std::to_string(count) + ")");
    }
  }
  return data;
}

}  // namespace

engine::GameData parse_game_data(const std::string& json_text, const fs::path& dir,
                                 const Requirements& req) {
  const std::string file = shown_path((dir / "game.json").string());
  if (json_text.size() > kMaxJsonBytes)
    throw LoadError(file + ": larger than 16 MiB");
  Document doc = parse_document(json_text, file);
  return game_data(doc, dir, req, file);
}

engine::GameData load_game_data(const fs::path& dir, const Requirements& req) {
  const fs::path path = dir / "game.json";
  const std::string shown = shown_path(path.string());
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    throw LoadError(shown_path(dir.string()) + ": data directory not found");
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found)
    throw LoadError(shown + ": file not found");
  // A directory that may not be entered or listed tells nothing of what it holds.
  if (ec)
    throw LoadError(shown_path(dir.string()) + ": cannot be read: " + ec.message());
  if (st.type() != fs::file_type::regular)
    throw LoadError(shown + ": not a regular file");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec)
    throw LoadError(shown + ": cannot be read: " + ec.message());
  if (size > kMaxJsonBytes)
    throw LoadError(shown + ": larger than 16 MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw LoadError(shown + ": cannot be read");
  // Read straight into the one string the parser reads; a file that has grown since its size was
  // taken is read to its end all the same (and then refused if it is now too large).
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  char more[1 << 12];
  while (in.read(more, sizeof more), in.gcount() > 0)
    text.append(more, static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxJsonBytes)
    throw LoadError(shown + ": larger than 16 MiB");
  Document doc = parse_document(text, shown);
  // The text is done with before the data is built.
  std::string().swap(text);
  return game_data(doc, dir, req, shown);
}

}  // namespace content
