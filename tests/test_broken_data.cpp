// Broken data directories through the real executable: one line on standard error, exit 2, and
// nothing else. And the faults the fuzz targets found in the loader and the decoders, kept here
// so they stay fixed (the sanitizer build in CI runs these too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/decode.hpp"
#include "content/game_data.hpp"
#include "game/objects.hpp"
#include "png_bytes.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kShipped = DRIFTMARK_DATA_DIR;

using sim::DataCopy;
using sim::read_file;
using sim::write_file;

sim::RunResult run_game(const fs::path& data) {
  return sim::run_driftmark("--headless --frames 5 --data '" + data.string() + "'");
}

// The first IDAT chunk of a PNG, as an offset.
std::size_t first_idat(const std::string& png) {
  return png.find("IDAT") - 4;
}

struct BrokenDir {
  const char* name;
  std::function<void(const DataCopy&)> edit;
  std::vector<const char*> message;
};

TEST(BrokenDataThroughTheExecutable, OneLineOnStandardErrorAndStatusTwo) {
  const BrokenDir cases[] = {
      {"missing_file",
       [](const DataCopy& d) { fs::remove(d.dir() / "game.json"); },
       {"game.json", "not found"}},
      {"bad_json",
       [](const DataCopy& d) { write_file(d.dir() / "game.json", "{\"sprites\": [{\"name\": "); },
       {"game.json", "not valid JSON"}},
      {"path_leads_outside",
       [](const DataCopy& d) {
         json doc = d.doc();
         doc["sprites"][0]["image"] = "../../spr_player.png";
         d.set_doc(doc);
       },
       {"sprites[0].image", "outside the data directory"}},
      {"no_controller",
       [](const DataCopy& d) {
         json doc = d.doc();
         for (json& layer : doc["rooms"][0]["layers"]) {
           json kept = json::array();
           for (const json& i : layer["instances"]) {
             if (i["object"] != "obj_control")
               kept.push_back(i);
           }
           layer["instances"] = kept;
         }
         d.set_doc(doc);
       },
       {"rooms[0]", "exactly one obj_control (found 0)"}},
      // Found by fuzz_data: the JSON parser's own range error escaped the loader.
      {"number_beyond_double",
       [](const DataCopy& d) {
         std::string text = read_file(d.dir() / "game.json");
         text.replace(text.find("640"), 3, "1e400");
         write_file(d.dir() / "game.json", text);
       },
       {"game.json", "number out of range"}},
      // Found by fuzz_decode: an IDAT that claims 2 GB made the decoder allocate them.
      {"png_chunk_claims_more_than_the_file",
       [](const DataCopy& d) {
         std::string png = read_file(d.dir() / "spr_player.png");
         const std::size_t at = first_idat(png);
         png.replace(at, 4, std::string("\x7f\xff\xff\xf0", 4));
         write_file(d.dir() / "spr_player.png", png);
       },
       {"sprites[0].image", "unreadable PNG", "past the end"}},
      // Each a sprite's image: the decoder gave no reason and the loader made a string of the
      // null pointer (a crash); a small file inflated to a gigabyte.
      {"png_reserved_deflate_block",
       [](const DataCopy& d) {
         write_file(d.dir() / "spr_player.png",
                    png_bytes::rgba_png(16, 16, png_bytes::zlib_reserved_block()));
       },
       {"sprites[0].image", "unreadable PNG: corrupt"}},
      {"png_inflates_to_a_gigabyte",
       [](const DataCopy& d) {
         write_file(d.dir() / "spr_player.png",
                    png_bytes::rgba_png(16, 16, png_bytes::zlib_zeros(1u << 30)));
       },
       {"sprites[0].image", "inflates beyond the 16x16 pixels"}},
      // Names and paths from the file are shown escaped and clipped, on one line.
      {"newline_and_escape_in_a_name",
       [](const DataCopy& d) {
         json doc = d.doc();
         doc["objects"][1]["sprite"] = "spr_\n\x1b[2J" + std::string(5000, 'x');
         d.set_doc(doc);
       },
       {"objects[1].sprite", "unknown sprite 'spr_\\n\\x1B[2Jxxx", "xxx...'"}},
      {"newline_in_a_path",
       [](const DataCopy& d) {
         json doc = d.doc();
         doc["sprites"][0]["image"] = "spr_player.png\nsecond line";
         d.set_doc(doc);
       },
       {"sprites[0].image", "'spr_player.png\\nsecond line'", "not found"}},
      // The system would open "spr_player.png", not the file named.
      {"zero_byte_in_a_path",
       [](const DataCopy& d) {
         json doc = d.doc();
         doc["sprites"][0]["image"] = std::string("spr_player.png\0.txt", 19);
         d.set_doc(doc);
       },
       {"sprites[0].image", "'spr_player.png\\x00.txt' holds a zero byte"}},
      {"game_json_a_directory",
       [](const DataCopy& d) {
         fs::remove(d.dir() / "game.json");
         fs::create_directory(d.dir() / "game.json");
       },
       {"game.json: not a regular file"}},
  };
  for (const BrokenDir& c : cases) {
    SCOPED_TRACE(c.name);
    const DataCopy d(c.name);
    c.edit(d);
    const sim::RunResult r = run_game(d.dir());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("driftmark: ", 0), 0u) << r.err;
    EXPECT_LT(r.err.size(), 400u);
    for (const char* part : c.message)
      EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  }
}

// The pads' extra mappings are data as the rest: a good file plays, and one that cannot be used
// stops the game with one line naming it, in a window and headless alike (where it is checked
// though no pad is read), before any window opens.
TEST(BrokenDataThroughTheExecutable, PadMappingsThatCannotBeUsedAreOneLineInAWindowAndHeadless) {
  const std::string window = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  const DataCopy good("pad_mappings_good");
  write_file(good.dir() / "gamecontrollerdb.txt",
             "# a pad of our own\n03000000aaaa00000000000000000000,Pad A,a:b0,start:b7,"
             "platform:Linux,\nnot a mapping\n");
  sim::RunResult r = sim::run_driftmark("--frames 5 --data '" + good.dir().string() + "'", window);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run_game(good.dir()).status, 0);

  const DataCopy dir("pad_mappings_directory");
  fs::create_directories(dir.dir() / "gamecontrollerdb.txt");
  // More pads than SDL can take in bounded time (its time grows with the square of their number).
  const DataCopy many("pad_mappings_too_many");
  std::string lines;
  for (int i = 0; i < 6000; ++i) {
    char guid[33];
    std::snprintf(guid, sizeof guid, "03000000%08x0000000000000000", static_cast<unsigned>(i));
    lines +=
        std::string(guid) + ",Pad,a:b0,platform:Linux,\n" + guid + ",Pad,a:b0,platform:Windows,\n";
  }
  write_file(many.dir() / "gamecontrollerdb.txt", lines);
  const std::pair<const DataCopy*, const char*> bad[] = {
      {&dir, "gamecontrollerdb.txt: not a regular file"},
      {&many, "gamecontrollerdb.txt: maps more than 5000 pads for "}};
  for (const auto& [copy, message] : bad) {
    SCOPED_TRACE(message);
    for (const std::string& env : {window, std::string()}) {
      r = env.empty() ? run_game(copy->dir())
                      : sim::run_driftmark("--frames 5 --data '" + copy->dir().string() + "'", env);
      EXPECT_EQ(r.status, 2) << (env.empty() ? "headless" : "in a window");
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
  }
}

// Found by fuzz_decode: an empty IDAT chunk ahead of the data made the decoder copy zero bytes to
// a null pointer (undefined behaviour; the sanitizer build stops on it). Empty IDAT chunks are
// legal and change nothing in the picture.
TEST(DecoderFindings, EmptyIdatChunksDecodeLikeTheImageWithoutThem) {
  const std::string png = read_file(kShipped / "spr_player.png");
  std::string with_empty = png;
  // Length 0, "IDAT", and the CRC of the four type bytes.
  with_empty.insert(first_idat(png), std::string("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12));
  with_empty.insert(first_idat(png), std::string("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12));
  auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  engine::Image a, b;
  std::string why;
  ASSERT_TRUE(content::decode_png(bytes(png), a, why)) << why;
  ASSERT_TRUE(content::decode_png(bytes(with_empty), b, why)) << why;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.rgba, b.rgba);

  // A chunk header at the very end whose data is missing is refused before decoding.
  std::string cut = png.substr(0, first_idat(png) + 8);
  EXPECT_FALSE(content::decode_png(bytes(cut), b, why));
  EXPECT_NE(why.find("past the end"), std::string::npos) << why;

  // Found by fuzz_decode: an empty IDAT ahead of the header hid from the walk an unknown critical
  // chunk the decoder then met, whose type, starting with a zero byte, gave an empty reason.
  std::string ahead = png;
  const std::size_t header = ahead.find("IHDR") - 4;
  ahead.insert(header + 25, std::string("\0\0\0\0\0\0ID\0\0\0\0", 12));
  ahead.insert(header, std::string("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12));
  EXPECT_FALSE(content::decode_png(bytes(ahead), b, why));
  EXPECT_NE(why.find("unknown critical chunk '\\x00\\x00ID'"), std::string::npos) << why;
}

}  // namespace
