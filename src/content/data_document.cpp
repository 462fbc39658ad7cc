#include <map>

#include "content/data_document.hpp"

namespace content::data {

namespace {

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

}  // namespace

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

}  // namespace content::data
