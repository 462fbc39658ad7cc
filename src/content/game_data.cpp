#include "content/game_data.hpp"

#include <fstream>

#include "content/data_document.hpp"
#include "content/data_sections.hpp"
#include "content/message.hpp"

namespace content {

namespace fs = std::filesystem;
using namespace data;

namespace {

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

// The objects: each names its sprite, and they are the game's own, in its order.
void parse_objects(const Field& objects, const Requirements& req, engine::GameData& data) {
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
}

// The start room places each object of `req.one_each` exactly once.
void check_one_each(const Field& start_field, const Requirements& req,
                    const engine::GameData& data) {
  const engine::Room& start = data.rooms[static_cast<std::size_t>(data.start_room)];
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

  parse_objects(top.at("objects"), req, data);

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

  check_one_each(rooms.at(static_cast<std::size_t>(data.start_room)), req, data);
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
