/*
 * Turns the sprite, sound and font entries of the game data into engine objects, loading the asset
 * that each one names. What an entry declares is checked against the decoded file, and a mismatch
 * is reported on the field at fault. The code after a check relies on fail() not returning.
 */
#include "content/data_sections.hpp"
#include "content/decode.hpp"

namespace content::data {

namespace fs = std::filesystem;

engine::Sprite parse_sprite(const Field& f, const fs::path& dir) {
  engine::Sprite s;
  s.name = f.at("name").str();
  const Field image = f.at("image");
  const int w = static_cast<int>(f.at("width").integer(1, 4096));
  const int h = static_cast<int>(f.at("height").integer(1, 4096));
  const Field origin = f.at("origin");
  if (origin.array_size() != 2)
    origin.fail("must be [x, y]");
  // The origin may lie outside the image, unlike the mask.
  s.xorigin = static_cast<int>(origin.at(std::size_t{0}).integer(-4096, 8192));
  s.yorigin = static_cast<int>(origin.at(std::size_t{1}).integer(-4096, 8192));
  const Field mask = f.at("mask");
  if (mask.array_size() != 4)
    mask.fail("must be [left, top, right, bottom]");
  // The edges are inclusive and read in this order because left and top bound right and bottom. In
  // a sprite 32 wide with left 10, right may be 10 to 31, so a mask covers at least one pixel.
  s.mask.left = static_cast<int>(mask.at(std::size_t{0}).integer(0, w - 1));
  s.mask.top = static_cast<int>(mask.at(std::size_t{1}).integer(0, h - 1));
  s.mask.right = static_cast<int>(mask.at(std::size_t{2}).integer(s.mask.left, w - 1));
  s.mask.bottom = static_cast<int>(mask.at(std::size_t{3}).integer(s.mask.top, h - 1));
  const engine::Bytes bytes = read_asset(dir, image);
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
  // The group is optional and only checked for existence; the Sound does not carry it.
  if (f.has("group")) {
    const Field g = f.at("group");
    if (!groups.count(g.str()))
      g.fail("unknown audio group " + quote(g.str()));
  }
  const Field file = f.at("file");
  s.wav = read_asset(dir, file);
  std::string why;
  if (!inspect_sound(s.wav, s.length_ns, why))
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
  // Unsigned, so that bytes above 127 compare as large values. One byte is one character here,
  // which lets chars.size() count the glyph cells below.
  for (unsigned char c : font.chars) {
    if (c < 32 || c > 126)
      f.at("chars").fail("only printable ASCII characters are supported");
  }
  font.glyph_width = static_cast<int>(f.at("glyph_width").integer(1, 256));
  font.glyph_height = static_cast<int>(f.at("glyph_height").integer(1, 256));
  font.advance = static_cast<int>(f.at("advance").integer(0, 512));
  font.scale = static_cast<int>(f.at("scale").integer(1, 64));
  const Field image = f.at("image");
  const engine::Bytes bytes = read_asset(dir, image);
  std::string why;
  if (!decode_png(bytes, font.image, why))
    image.fail(quote(image.str()) + ": " + why);
  // Multiplied in 64 bits, as the length of chars has no upper limit here. For example, 95
  // characters of 8x12 need an image of 760x12.
  const std::int64_t want_w =
      static_cast<std::int64_t>(font.glyph_width) * static_cast<std::int64_t>(font.chars.size());
  if (font.image.width != want_w || font.image.height != font.glyph_height) {
    image.fail(quote(image.str()) + " must be one row of " + std::to_string(font.chars.size()) +
               " cells of " + std::to_string(font.glyph_width) + "x" +
               std::to_string(font.glyph_height));
  }
  return font;
}

}  // namespace content::data
