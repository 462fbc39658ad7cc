// The data directory: the shipped one loads, and every kind of broken one is refused with one
// message that names the file and the field.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "content/decode.hpp"
#include "content/game_data.hpp"
#include "content/names.hpp"
#include "game/objects.hpp"
#include "png_bytes.hpp"
#include "sim/files.hpp"
#include "skip_outside_ci.hpp"
#include "wav_bytes.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sim::DataCopy;
using sim::read_file;
using sim::write_file;

// The build passes this path in as a macro. The tests that use it directly read from it without
// writing; tests that change files work in the fixture's copy instead.
const fs::path kShipped = DRIFTMARK_DATA_DIR;

// The objects as the code names them: the last one, and the index after it.
constexpr int kLastObject = content::kObjectCount - 1;
// Built from the name table, so the expected text follows a change to the object list. kBroken
// keeps a c_str() pointer into this string, so the definition must stay above that table: dynamic
// initialization within one source file runs in order of definition.
const std::string kLastObjectMissing = "needs object '" +
                                       std::string(content::kObjectNames[kLastObject]) +
                                       "' at index " + std::to_string(kLastObject);
// Valid indexes end at kObjectCount - 1, so this is the path an object appended to the complete
// list is reported under. Its c_str() also goes into kBroken, with the same need to be defined
// first.
const std::string kPastTheObjects = "objects[" + std::to_string(content::kObjectCount) + "].name";

// A test edits doc_ in memory, puts it on disk with write_doc(), then may change other files under
// dir_, and at last calls load_error() or the loader itself. An edit to doc_ after write_doc()
// does not reach the disk until it is called again.
class DataDir : public testing::Test {
 protected:
  void SetUp() override {
    // The running test's name becomes part of the copy's name. For a parameterized test that name
    // ends in the row's name, such as "/bad_json", so rows do not share one.
    copy_ = std::make_unique<DataCopy>(
        std::string("data-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = copy_->dir();
    doc_ = copy_->doc();
  }
  void TearDown() override { copy_.reset(); }

  void write_doc() { copy_->set_doc(doc_); }
  // Turns the loader's outcome into text: the LoadError's message, or an empty string when loading
  // succeeds. Another type of exception is not caught here and fails the test, so a broken file
  // has to be reported as a LoadError to count as refused.
  std::string load_error() {
    try {
      content::load_game_data(dir_, game::requirements());
    } catch (const content::LoadError& e) {
      return e.what();
    }
    return "";
  }

  // Owns the copy behind dir_. TearDown() resets it, so dir_ must not be relied on after that.
  std::unique_ptr<DataCopy> copy_;
  fs::path dir_;
  json doc_;
};

TEST_F(DataDir, TheShippedDataLoadsWithWhatTheCodeNames) {
  const engine::GameData d = content::load_game_data(kShipped, game::requirements());
  // Fatal on purpose: the lines below index objects by the code's own constants, which holds only
  // if the list has the full length.
  ASSERT_EQ(d.objects.size(), std::size_t{content::kObjectCount});
  EXPECT_EQ(d.objects[content::obj_extra].name, "obj_extra");
  // Visibility does not depend on having a sprite: this object has sprite index -1 and is visible
  // all the same.
  EXPECT_EQ(d.objects[content::obj_control].sprite, -1);
  EXPECT_TRUE(d.objects[content::obj_control].visible);
  EXPECT_EQ(d.sounds[0].name, "snd_music");
  EXPECT_GE(d.sounds[0].length_ns, 20'000'000'000);  // a loop of 20 s or more
  EXPECT_EQ(d.fonts[0].face, "m5x7bold");
  // start_room is an index into rooms, found by the loader. The row "no_start_room" covers the
  // opposite case, where no room has this name.
  EXPECT_EQ(d.rooms[static_cast<std::size_t>(d.start_room)].name, "rm_test");
}

// One way to break the data. Either function may be null, which leaves that side alone; a row such
// as "symlink_leads_outside" needs both, the JSON naming a file that the second function then
// creates.
struct BrokenCase {
  const char* name;
  std::function<void(json&)> edit;             // changes game.json
  std::function<void(const fs::path&)> files;  // changes the asset files
  // These are bare pointers, so the text must outlive the table: string literals do, and so do the
  // two namespace-level strings above.
  std::vector<const char*> message;            // each must appear in the message
};

class BrokenData : public DataDir, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenData, IsRefusedWithOneMessageNamingFileAndField) {
  const BrokenCase& c = GetParam();
  // Calling an empty std::function throws bad_function_call, so both functions are tested before
  // use.
  if (c.edit)
    c.edit(doc_);
  // Written even when the row has no edit, and before the file changes. The other way round, this
  // would overwrite what rows such as "bad_json" put into game.json.
  write_doc();
  if (c.files) {
    // Only the setting up is guarded, not the load: a filesystem_error that escapes the loader
    // must fail the test rather than count as a platform that lacks a feature.
    try {
      c.files(dir_);
    } catch (const fs::filesystem_error& e) {
      // mingw's runtime cannot make symbolic links at all; every other system CI runs can.
      if (e.code() == std::errc::operation_not_supported ||
          e.code() == std::errc::function_not_supported) {
#if defined(_WIN32)
        GTEST_SKIP() << "cannot be set up on this platform: " << e.what();
#else
        DRIFTMARK_SKIP_OUTSIDE_CI("cannot be set up here: " << e.what());
#endif
      }
      // Other errors, a full disk or a denied write for example, say nothing about what the
      // platform supports, so they go on and fail the test.
      throw;
    }
  }
  const std::string message = load_error();
  // Without this the row would fail with a confusing "part not found", since load_error() gives an
  // empty string for data that loaded.
  ASSERT_FALSE(message.empty()) << "loaded without complaint";
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  // The parts are looked for independently, so their order in the message is not checked.
  for (const char* part : c.message)
    EXPECT_NE(message.find(part), std::string::npos) << message;
}

// Returns a reference into the document, so an edit made through it changes doc_ itself.
json& room(json& d) {
  return d["rooms"][0];
}

// The rows depend on the contents of the data they start from: "duplicate_sprite" expects
// sprites[3] because three sprites come before the appended one, and layers 0, 1 and 2 of the room
// hold the controller, the player and other instances. Adding or moving entries there means
// adjusting the indexes here. Each row should break one thing, or another check may answer first.
const BrokenCase kBroken[] = {
    {"missing_file",
     nullptr,
     [](const fs::path& d) { fs::remove(d / "game.json"); },
     {"game.json", "not found"}},
    {"bad_json",
     nullptr,
     [](const fs::path& d) { write_file(d / "game.json", "{\"objects\": [1,"); },
     {"game.json", "not valid JSON"}},
    {"wrong_type",
     [](json& d) { room(d)["width"] = "640"; },
     nullptr,
     {"game.json", "rooms[0].width", "must be a number"}},
    {"fraction_for_whole",
     [](json& d) { d["sprites"][0]["width"] = 16.5; },
     nullptr,
     {"sprites[0].width", "whole number"}},
    {"out_of_range",
     [](json& d) { room(d)["height"] = 0; },
     nullptr,
     {"rooms[0].height", "from 1 to 16384"}},
    {"missing_field",
     [](json& d) { d["sprites"][1].erase("origin"); },
     nullptr,
     {"sprites[1].origin", "missing"}},
    {"unknown_object",
     [](json& d) { room(d)["layers"][2]["instances"][0]["object"] = "obj_ghost"; },
     nullptr,
     {"rooms[0].layers[2].instances[0].object", "unknown object 'obj_ghost'"}},
    {"unknown_sprite",
     [](json& d) { d["objects"][1]["sprite"] = "spr_ghost"; },
     nullptr,
     {"objects[1].sprite", "spr_ghost"}},
    {"missing_image",
     [](json& d) { d["sprites"][0]["image"] = "nope.png"; },
     nullptr,
     {"sprites[0].image", "nope.png", "not found"}},
    {"image_not_png",
     nullptr,
     [](const fs::path& d) { write_file(d / "spr_player.png", read_file(d / "snd_fail.wav")); },
     {"sprites[0].image", "not a PNG"}},
    {"truncated_png",
     nullptr,
     [](const fs::path& d) {
       // The first 33 bytes are the signature and the IHDR chunk, so 60 bytes still pass as a PNG
       // with a readable size, and the failure comes from the data after them.
       write_file(d / "spr_gain.png", read_file(d / "spr_gain.png").substr(0, 60));
     },
     {"sprites[2].image", "unreadable PNG"}},
    {"wrong_image_size",
     [](json& d) { d["sprites"][0]["width"] = 17; },
     nullptr,
     {"sprites[0].image", "16x16", "17x16"}},
    {"mask_outside_sprite",
     [](json& d) { d["sprites"][0]["mask"][2] = 16; },
     nullptr,
     {"sprites[0].mask[2]"}},
    {"sound_not_wav",
     nullptr,
     [](const fs::path& d) { write_file(d / "snd_fail.wav", "RIFF....AVI LIST"); },
     {"sounds[1].file", "not a WAV"}},
    {"truncated_wav",
     nullptr,
     [](const fs::path& d) {
       // The start of the file stays intact, so it is still recognised as a WAV, but its chunk
       // sizes now promise more bytes than the 100 left.
       write_file(d / "snd_fail.wav", read_file(d / "snd_fail.wav").substr(0, 100));
     },
     {"sounds[1].file", "past the end"}},
    // A mebibyte of 8-bit samples at 1,000 Hz: 720 MiB once the mixer has made it 44,100 Hz stereo.
    {"sound_too_long_for_the_mixer",
     nullptr,
     [](const fs::path& d) {
       // The file is barely over 1 MiB on disk, so a limit on file size alone would let it
       // through. The refusal rests on the size after conversion, 720 times as large.
       write_file(d / "snd_fail.wav",
                  wav_bytes::wav(wav_bytes::fmt(1, 1, 1000, 8), std::string(1u << 20, '\x40')));
     },
     {"sounds[1].file", "becomes 720 MiB in the mixer"}},
    {"path_leads_outside",
     [](json& d) { d["sounds"][0]["file"] = "../data/snd_music.wav"; },
     nullptr,
     {"sounds[0].file", "outside the data directory"}},
    {"absolute_path",
     [](json& d) { d["sounds"][0]["file"] = "/etc/passwd"; },
     nullptr,
     {"sounds[0].file", "relative path"}},
    {"symlink_leads_outside",
     [](json& d) { d["sounds"][0]["file"] = "link.wav"; },
     [](const fs::path& d) {
       // The target is a real WAV, a copy of the shipped music, so its location is the one thing
       // left to object to.
       write_file(d.parent_path() / "outside.wav", read_file(d / "snd_music.wav"));
       // The name "link.wav" has no ".." and is relative, so looking at the path's text is not
       // enough; the link has to be resolved to see that it leaves the directory.
       fs::create_symlink(d.parent_path() / "outside.wav", d / "link.wav");
     },
     {"sounds[0].file", "outside the data directory"}},
    {"no_controller",
     [](json& d) { room(d)["layers"][0]["instances"] = json::array(); },
     nullptr,
     {"rooms[0].layers", "exactly one obj_control (found 0)"}},
    {"two_players",
     [](json& d) {
       // Duplicates a valid player instance, so each instance passes by itself and the count of
       // two is what gets refused.
       room(d)["layers"][1]["instances"].push_back(room(d)["layers"][1]["instances"][0]);
     },
     nullptr,
     {"exactly one obj_player (found 2)"}},
    {"objects_out_of_order",
     [](json& d) { std::swap(d["objects"][0], d["objects"][1]); },
     nullptr,
     {"objects[0].name", "the game needs 'obj_control' at index 0"}},
    {"object_missing",
     [](json& d) { d["objects"].erase(kLastObject); },
     nullptr,
     {"objects", kLastObjectMissing.c_str()}},
    {"extra_object",
     [](json& d) {
       // The new object has its fields filled in properly, so it is refused for being unknown to
       // the code and not for a missing field.
       d["objects"].push_back(
           {{"name", "obj_more"}, {"sprite", nullptr}, {"visible", true}, {"persistent", false}});
     },
     nullptr,
     {kPastTheObjects.c_str(), "unknown object 'obj_more'"}},
    {"sounds_swapped",
     [](json& d) { std::swap(d["sounds"][0], d["sounds"][1]); },
     nullptr,
     {"sounds[0].name", "'snd_music' at index 0"}},
    {"no_start_room",
     [](json& d) { room(d)["name"] = "rm_other"; },
     nullptr,
     {"rooms", "needs the room 'rm_test'"}},
    {"persistent_object",
     [](json& d) { d["objects"][2]["persistent"] = true; },
     nullptr,
     {"objects[2].persistent", "must be false"}},
    {"duplicate_sprite",
     [](json& d) { d["sprites"].push_back(d["sprites"][0]); },
     nullptr,
     {"sprites[3].name", "defined twice"}},
    {"font_image_wrong_size",
     [](json& d) { d["fonts"][0]["glyph_width"] = 6; },
     nullptr,
     {"fonts[0].image", "cells of 6x7"}},
    {"unknown_audio_group",
     [](json& d) { d["sounds"][1]["group"] = "audiogroup_music"; },
     nullptr,
     {"sounds[1].group", "audiogroup_music"}},
    {"png_inflates_beyond_its_size",
     nullptr,
     [](const fs::path& d) {
       // A 16x16 RGBA image needs 16 * (16 * 4 + 1) = 1040 bytes of inflated data; this stream
       // holds 64 MiB of zeros, which compress to very little.
       write_file(d / "spr_player.png",
                  png_bytes::rgba_png(16, 16, png_bytes::zlib_zeros(64u << 20)));
     },
     {"sprites[0].image", "inflates beyond the 16x16 pixels"}},
    {"game_json_over_its_size_cap",
     nullptr,
     [](const fs::path& d) {
       // Trailing spaces are legal after a JSON value, so the text stays valid and its length is
       // the sole reason to refuse it.
       write_file(d / "game.json", read_file(d / "game.json") + std::string((16u << 20) + 1, ' '));
     },
     {"game.json", "larger than 16 MiB"}},
    {"game_json_padded_with_empty_objects",
     [](json& d) { d["padding"] = json(1'000'000, json::object()); },
     nullptr,
     {"game.json", "more than 1000000 values"}},
    {"game_json_nested_deep",
     nullptr,
     [](const fs::path& d) {
       // The brackets balance, so this is valid JSON. The outer object and 40 arrays make 41
       // levels against a limit of 32.
       write_file(d / "game.json", "{\"a\": " + std::string(40, '[') + std::string(40, ']') + "}");
     },
     {"game.json", "nested more than 32 deep"}},
    {"top_level_not_object",
     [](json& d) { d = json::array(); },
     nullptr,
     {"game.json", "top level", "must be an object"}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Table, BrokenData, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<BrokenCase>& i) { return i.param.name; });

// The list of a layer's placed instances, as the text of game.json gives it: each element is
// read or refused with the message that names it, whatever else the list holds, and a key given
// twice counts with its last value.
TEST_F(DataDir, PlacedInstancesAreReadOrRefusedOneByOne) {
  struct Placed {
    int object;
    double x, y, image_xscale, image_yscale;
  };
  struct Case {
    // Kept as text because a json object cannot hold the same key twice, and some cases depend on
    // exactly that.
    const char* instances;  // the text of rooms[0].layers[2].instances
    const char* error;      // what follows "game.json: "; null: it loads
    // Compared only when error is null; the refused cases leave it empty.
    std::vector<Placed> placed;
  };
  const std::string at = "rooms[0].layers[2].instances";
  // The first case sits on the limits, y at 1e6 and a scale of -1e4, carries an unused key, and
  // leaves out one scale per instance, which then reads as 1. In the second, the bad first values
  // must not be reported, since the later ones replace them. 18446744073709551615 is the largest
  // unsigned 64-bit number: wrapped to a signed one it would become -1 and pass the range check.
  // With two bad fields, object is reported before x.
  const Case cases[] = {
      {R"([{"object": "obj_lines1", "x": -0.5, "y": 1e6, "image_xscale": -1e4,
            "notes": {"deep": [1, [2]]}},
           {"object": "obj_lines", "x": 2, "y": 3, "image_yscale": 37}])",
       nullptr,
       {{content::obj_lines1, -0.5, 1e6, -1e4, 1}, {content::obj_lines, 2, 3, 1, 37}}},
      {R"([{"object": "obj_ghost", "object": "obj_lines", "x": "a", "x": 3, "y": 4}])",
       nullptr,
       {{content::obj_lines, 3, 4, 1, 1}}},
      {R"([{"object": "obj_lines", "x": 18446744073709551615, "y": -9223372036854775807}])",
       "[0].x: must be from -1e+06 to 1e+06",
       {}},
      {R"([])", nullptr, {}},
      {R"([{"object": "obj_lines", "x": 1, "y": 2}, 7])", "[1]: must be an object", {}},
      {R"([{"object": "obj_lines", "x": 1, "y": 2}, [1, 2]])", "[1]: must be an object", {}},
      {R"([{"x": 1, "y": 2}])", "[0].object: missing", {}},
      {R"([{"object": 5, "x": 1, "y": 2}])", "[0].object: must be a string", {}},
      {R"([{"object": "obj_ghost", "x": 1, "y": 2}])",
       "[0].object: unknown object 'obj_ghost'",
       {}},
      {R"([{"object": "obj_ghost", "x": "no", "y": 2}])",
       "[0].object: unknown object 'obj_ghost'",
       {}},
      {R"([{"object": "obj_lines", "y": 2}])", "[0].x: missing", {}},
      {R"([{"object": "obj_lines", "x": "1", "y": 2}])", "[0].x: must be a number", {}},
      {R"([{"object": "obj_lines", "x": 1, "y": null}])", "[0].y: must be a number", {}},
      {R"([{"object": "obj_lines", "x": 1, "y": 2}, {"object": "obj_lines", "x": 1, "y": -2e6}])",
       "[1].y: must be from -1e+06 to 1e+06",
       {}},
      {R"([{"object": "obj_lines", "x": 1, "y": 2, "image_xscale": 1e5}])",
       "[0].image_xscale: must be from -10000 to 10000",
       {}},
      {R"([{"object": "obj_lines", "x": 1, "y": 2, "image_yscale": [1]}])",
       "[0].image_yscale: must be a number",
       {}},
      {R"([{"object": "obj_lines", "x": 1, "y": 2, "image_yscale": -10001}])",
       "[0].image_yscale: must be from -10000 to 10000",
       {}},
      {R"({"object": "obj_lines", "x": 1, "y": 2})", ": must be an array", {}},
      {R"("obj_lines")", ": must be an array", {}},
      // The layer's key twice: the last list is the layer's.
      {R"([{"object": "obj_ghost", "x": 1, "y": 2}], "instances": [{"object": "obj_lines",
            "x": 5, "y": 6}])",
       nullptr,
       {{content::obj_lines, 5, 6, 1, 1}}},
      {R"([{"object": "obj_lines", "x": 5, "y": 6}], "instances": [{"object": "obj_ghost",
            "x": 1, "y": 2}])",
       "[0].object: unknown object 'obj_ghost'",
       {}},
  };
  // A placeholder string marks where each case's text goes once the document has been dumped.
  doc_["rooms"][0]["layers"][2]["instances"] = "@instances@";
  const std::string text = doc_.dump();
  // The search includes the quotes, so that replacing the match leaves the case's text as bare
  // JSON instead of the inside of a string.
  const std::size_t marker = text.find("\"@instances@\"");
  ASSERT_NE(marker, std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instances);
    // Starts from the untouched text each time, because marker is an offset into that text. A case
    // may also close the list and go on with a second "instances" key in the same layer.
    std::string edited = text;
    edited.replace(marker, std::string("\"@instances@\"").size(), c.instances);
    // Through the file, as the game reads it, and from the text, as the tests and fuzzers give it.
    write_file(dir_ / "game.json", edited);
    for (const bool from_file : {true, false}) {
      try {
        const engine::GameData d =
            from_file ? content::load_game_data(dir_, game::requirements())
                      : content::parse_game_data(edited, dir_, game::requirements());
        // Reaching this line means the load succeeded, so a case that expects an error stops here.
        ASSERT_EQ(c.error, nullptr) << "loaded";
        const auto& got = d.rooms[static_cast<std::size_t>(d.start_room)].layers[2].instances;
        ASSERT_EQ(got.size(), c.placed.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
          // Exact comparison is fine for the doubles below too: the numbers used have exact binary
          // forms and should arrive unchanged.
          EXPECT_EQ(got[i].object, c.placed[i].object) << i;
          EXPECT_EQ(got[i].x, c.placed[i].x) << i;
          EXPECT_EQ(got[i].y, c.placed[i].y) << i;
          EXPECT_EQ(got[i].image_xscale, c.placed[i].image_xscale) << i;
          EXPECT_EQ(got[i].image_yscale, c.placed[i].image_yscale) << i;
        }
      } catch (const content::LoadError& e) {
        // Must come before the message is built: adding a null pointer to a std::string is
        // undefined behaviour.
        ASSERT_NE(c.error, nullptr) << e.what();
        const std::string message = e.what();
        const std::string want = "game.json: " + at + c.error;
        EXPECT_GE(message.size(), want.size());
        // Compares the end of the message, so text may come before "game.json: " but none after
        // the reason. The std::min keeps the start offset at 0 when the message is shorter than
        // want; a plain subtraction would wrap round and make substr throw.
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), want.size())), want);
      }
    }
  }
}

// The image data must inflate to exactly what the header's size needs: less is too few pixels,
// more is refused as soon as the inflation passes it, however much more the stream holds.
TEST(Decode, PngImageDataInflatesToTheImagesOwnSizeOrIsRefusedWithAReason) {
  // That is 16 * 65 = 1040 bytes, so the cases on either side of it use 1039 and 1041.
  constexpr std::uint64_t kNeed = 16 * (16 * 4 + 1);  // rows of 16 RGBA pixels, a filter byte each
  struct Case {
    const char* name;
    std::string zlib;
    const char* why;  // null: decodes
  };
  const Case cases[] = {
      {"exact", png_bytes::zlib_zeros(kNeed), nullptr},
      {"one_byte_short", png_bytes::zlib_zeros(kNeed - 1), "fewer than the 16x16 pixels"},
      {"one_byte_over", png_bytes::zlib_zeros(kNeed + 1), "inflates beyond the 16x16 pixels"},
      {"a_gigabyte", png_bytes::zlib_zeros(1u << 30), "inflates beyond the 16x16 pixels"},
      {"reserved_block_type", png_bytes::zlib_reserved_block(), "unreadable PNG: corrupt"},
      {"cut_short", png_bytes::zlib_zeros(kNeed).substr(0, 5), "unreadable PNG: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = png_bytes::rgba_png(16, 16, c.zlib);
    const auto* p = reinterpret_cast<const std::uint8_t*>(png.data());
    engine::Image image;
    std::string why;
    const bool ok = content::decode_png({p, png.size()}, image, why);
    if (c.why == nullptr) {
      ASSERT_TRUE(ok) << why;
      EXPECT_EQ(image.width, 16);
      // The zeros include each row's filter byte, where 0 means no filter. Those 16 bytes are gone
      // from the result, which leaves 1024 bytes of transparent black.
      EXPECT_EQ(image.rgba, std::vector<std::uint8_t>(16 * 16 * 4, 0));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      // The prefix by itself would pass the search in the "cut_short" case, so the length check
      // makes sure that some reason follows it.
      EXPECT_GT(why.size(), std::string("unreadable PNG: ").size()) << why;
    }
  }
  // A few bytes that declare the largest image are refused on what they hold, before anything of
  // the declared size is allocated.
  const std::string tiny = png_bytes::rgba_png(4096, 4096, png_bytes::zlib_zeros(kNeed));
  engine::Image image;
  std::string why;
  EXPECT_FALSE(content::decode_png(
      {reinterpret_cast<const std::uint8_t*>(tiny.data()), tiny.size()}, image, why));
  EXPECT_NE(why.find("fewer than the 4096x4096 pixels"), std::string::npos) << why;

  // The decoder names an unknown critical chunk by its type, which is the file's own bytes: the
  // reason stays one printable line.
  std::string odd = png_bytes::rgba_png(16, 16, png_bytes::zlib_zeros(kNeed));
  // After the IHDR chunk.
  odd.insert(33, png_bytes::chunk(std::string{'I', '\n', '\x1b', 'A'}, ""));
  // The odd chunk went in at offset 33: 8 bytes of signature, then IHDR with 4 of length, 4 of
  // type, 13 of data and 4 of checksum. Its type starts with a capital letter, which in PNG marks
  // a critical chunk that a decoder may not skip.
  EXPECT_FALSE(content::decode_png({reinterpret_cast<const std::uint8_t*>(odd.data()), odd.size()},
                                   image, why));
  // The newline shows as \n and the escape byte as \x1B; the last A is the type's own fourth
  // letter.
  EXPECT_NE(why.find("I\\n\\x1BA"), std::string::npos) << why;
  EXPECT_EQ(why.find_first_of("\n\x1b"), std::string::npos) << why;
}

// A palette image's pixels name colours of its palette. One past its end is refused, however the
// rows are filtered or interlaced: the decoder would draw it from memory it never set, another
// picture at every run. The bits after a row's last pixel are no pixel.
TEST(Decode, PalettePixelsPastThePaletteAreRefused) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    int bits, colours;
    // A std::string rather than a char pointer, since the rows contain zero bytes that would end a
    // C string; the s suffix on the literals keeps them.
    std::string rows;  // each row its filter byte, then its bytes; pass after pass when interlaced
    bool interlaced;
    const char* why;  // null: decodes, each pixel's red its index
  };
  using namespace std::string_literals;
  // The filtered bytes may look harmless. With Sub (1), the bytes 1 1 become pixels 1 and 1 + 1 =
  // 2, past a palette of two. With Paeth (4) under a row of 1 1, the bytes 0 1 become 0 + 1 = 1
  // and 1 + 1 = 2. In the four-bit case, 0x01 0x0f holds pixels 0, 1 and 0, and the last f is
  // padding.
  const Case cases[] = {
      {"in_the_palette", 4, 1, 8, 4, "\0\0\1\2\3"s, false, nullptr},
      {"one_past_the_end", 4, 1, 8, 3, "\0\0\1\2\3"s, false,
       "a pixel is colour 3 of a palette of 3"},
      {"past_it_once_sub_is_undone", 2, 1, 8, 2, "\1\1\1"s, false, "colour 2 of a palette of 2"},
      {"past_it_once_up_is_undone", 1, 2, 8, 2, "\0\1\2\1"s, false, "colour 2 of a palette of 2"},
      {"past_it_once_paeth_is_undone", 2, 2, 8, 2, "\0\1\1\4\0\1"s, false,
       "colour 2 of a palette of 2"},
      {"in_it_once_paeth_is_undone", 2, 2, 8, 2, "\0\1\0\4\0\1"s, false, nullptr},
      {"four_bits_and_the_row_padding", 3, 1, 4, 2, "\0\x01\x0f"s, false, nullptr},
      {"one_bit_past_a_palette_of_one", 8, 1, 1, 1, "\0\x01"s, false, "colour 1 of a palette of 1"},
      // 2x2 in Adam7: passes 1 and 6 hold a pixel each, pass 7 the second row.
      {"interlaced", 2, 2, 8, 2, "\0\0\0\1\0\1\0"s, true, nullptr},
      {"interlaced_past_it_in_the_last_pass", 2, 2, 8, 2, "\0\0\0\1\0\1\2"s, true,
       "colour 2 of a palette of 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows go into stored, uncompressed blocks, so the decoder sees exactly the bytes of the
    // case.
    const std::string png = png_bytes::palette_png(c.w, c.h, c.bits, c.colours,
                                                   png_bytes::zlib_stored(c.rows), c.interlaced);
    engine::Image image;
    std::string why;
    // The same answer every time: nothing of it comes from memory the decoder did not set.
    for (int run = 0; run < 3; ++run) {
      const bool ok = content::decode_png(
          {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, image, why);
      if (c.why == nullptr) {
        ASSERT_TRUE(ok) << why;
        // Four bytes a pixel, whatever the bit depth of the palette indexes in the file.
        ASSERT_EQ(image.rgba.size(), std::size_t{c.w} * c.h * 4);
      } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
      }
    }
  }
  // What the decoded pixels are: red is the index.
  const std::string png =
      png_bytes::palette_png(2, 2, 8, 2, png_bytes::zlib_stored("\0\1\0\4\0\1"s), false);
  engine::Image image;
  std::string why;
  ASSERT_TRUE(content::decode_png({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()},
                                  image, why));
  // Row one is stored as 1 0. Row two, Paeth bytes 0 1, becomes 0 + 1 = 1 and then 1 + 0 = 1, the
  // second predicted from the 0 above it.
  EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{1, 0, 0, 255, 0, 0, 0, 255,  //
                                                   1, 0, 0, 255, 1, 0, 0, 255}));
}

// Every refused PNG says why in words, wherever the file is cut and whatever its header holds.
TEST(Decode, EveryRefusedPngSaysWhy) {
  const std::string png = read_file(kShipped / "spr_player.png");
  // find() lands on the chunk's type, and the chunk begins with its length four bytes earlier.
  const std::size_t idat = png.find("IDAT") - 4, iend = png.find("IEND") - 4;
  std::string zero_chunk = png;
  // Inserted between whole chunks so the rest of the file stays well formed. A zero first byte
  // lacks the bit that marks a chunk as optional, so it counts as critical.
  zero_chunk.insert(idat, png_bytes::chunk(std::string(4, '\0'), ""));
  // Good data for a 16x16 image, so the cases built on it are refused for the size in their
  // header.
  const std::string zlib = png_bytes::zlib_zeros(16 * (16 * 4 + 1));
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  // Offsets matter here: 33 ends right after IHDR, a clean chunk boundary, while idat + 20 stops
  // 12 bytes into the data, and size() - 2 cuts the last checksum. A cut on a boundary reports the
  // absent IEND, one inside a chunk reports the overrun.
  const Case cases[] = {
      {"empty", "", "not a PNG image"},
      {"the_signature_alone", png.substr(0, 8), "ends before its IEND chunk"},
      {"cut_after_the_header", png.substr(0, 33), "ends before its IEND chunk"},
      {"cut_inside_the_data", png.substr(0, idat + 20), "a chunk runs past the end"},
      {"cut_before_the_end_chunk", png.substr(0, iend), "ends before its IEND chunk"},
      {"cut_inside_the_end_chunk", png.substr(0, png.size() - 2), "a chunk runs past the end"},
      {"zero_width", png_bytes::rgba_png(0, 16, zlib), "an image of 0x16 pixels"},
      {"zero_height", png_bytes::rgba_png(16, 0, zlib), "an image of 16x0 pixels"},
      {"too_wide_for_the_decoder", png_bytes::rgba_png(1u << 30, 16, zlib), "beyond 4096x4096"},
      {"a_chunk_type_of_zero_bytes", zero_chunk, "unknown critical chunk '\\x00\\x00\\x00\\x00'"},
  };
  // Gives the reason for a refusal, or "(decoded)" for a success, a text that the searches below
  // cannot mistake for a reason.
  auto refusal = [](const std::string& bytes) {
    engine::Image image;
    std::string why;
    if (content::decode_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                            image, why))
      return std::string("(decoded)");
    return why;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = refusal(c.bytes);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  // Cut anywhere after the signature: a reason that goes on past its "unreadable PNG: ".
  for (std::size_t n = 8; n < png.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string why = refusal(png.substr(0, n));
    EXPECT_NE(why, "(decoded)");
    // The prefix is 16 characters long, so a reason needs at least 25 to pass, more than eight of
    // them its own words.
    EXPECT_GT(why.size(), std::string("unreadable PNG: ").size() + 8) << why;
  }
}

TEST(Decode, WavLengthComesFromTheSampleData) {
  // 16-bit mono at 8000 Hz, 4000 samples: half a second.
  std::string wav = "RIFF";
  // WAV numbers are little-endian, so the low byte goes first whatever machine runs the test:
  // 8000, or 0x1F40, is written as 40 1F 00 00.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      wav += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](std::uint16_t v) {
    wav += static_cast<char>(v & 0xFF);
    wav += static_cast<char>(v >> 8);
  };
  // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the fmt chunk and 8 for the
  // data chunk's header make 36, plus 8000 of samples.
  u32(36 + 8000);
  wav += "WAVEfmt ";
  u32(16);
  // The fmt fields follow in fixed order: PCM format, one channel, 8000 samples a second, 8000 * 2
  // = 16000 bytes a second, 2 bytes a frame, 16 bits a sample. The byte rate and frame size must
  // agree with the others.
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  wav += "data";
  u32(8000);
  wav += std::string(8000, '\0');
  std::int64_t ns = 0;
  std::string why;
  const auto* p = reinterpret_cast<const std::uint8_t*>(wav.data());
  ASSERT_TRUE(content::inspect_wav({p, wav.size()}, ns, why)) << why;
  // 8000 bytes of samples at 16000 bytes a second is half a second, in nanoseconds.
  EXPECT_EQ(ns, 500'000'000);
}

}  // namespace
