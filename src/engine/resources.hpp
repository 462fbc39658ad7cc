#pragma once
// The game's content as the engine uses it, after the data file has been read and checked.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/colour.hpp"

namespace engine {

// An allocator that leaves what it makes uninitialised where a vector would fill it with zeros:
// room for bytes that a read fills at once.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A file's bytes as read: resizing gives room without filling it (a sound's 2 MB are read
// straight into it).
using Bytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// RGBA pixels, 8 bits a channel, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Collision box in sprite pixels; right and bottom are the last pixel column and row inside.
struct MaskBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct Sprite {
  std::string name;
  Image image;
  int xorigin = 0;
  int yorigin = 0;
  MaskBox mask;
};

// A sound file that is an Ogg stream (the page's music), told by its first bytes whatever its
// name; any other is a WAV.
inline bool is_ogg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
}

struct Sound {
  std::string name;
  Bytes wav;                   // the whole file, as read (WAV, or Ogg Vorbis)
  std::int64_t length_ns = 0;  // play time of one pass
};

// A pixel font: one row of equal cells in the image, one cell a character of `chars`.
struct Font {
  std::string name;
  std::string face;
  Image image;
  std::string chars;
  int glyph_width = 0;
  int glyph_height = 0;
  int advance = 0;  // font pixels from one character to the next
  int scale = 1;    // room pixels per font pixel
};

struct ObjectInfo {
  std::string name;
  int sprite = -1;
  bool visible = true;
};

struct PlacedInstance {
  int object = -1;
  double x = 0;
  double y = 0;
  double image_xscale = 1;
  double image_yscale = 1;
};

struct Layer {
  std::string name;
  int depth = 0;
  std::optional<Colour> colour;  // a background layer fills the room with this colour
  std::vector<PlacedInstance> instances;
};

struct Room {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<Layer> layers;
};

struct GameData {
  std::vector<ObjectInfo> objects;
  std::vector<Sprite> sprites;
  std::vector<Sound> sounds;
  std::vector<Font> fonts;
  std::vector<Room> rooms;
  int start_room = 0;
};

}  // namespace engine
