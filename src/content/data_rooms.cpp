#include "content/data_sections.hpp"

namespace content::data {

namespace {

// How far from the room's origin an instance may be placed, and how far it may be stretched.
constexpr double kFar = 1e6;
constexpr double kMaxScale = 1e4;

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

}  // namespace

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

}  // namespace content::data
