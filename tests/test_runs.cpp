// Run codes: a recording becomes a code and the code replays to the same run; a code that is not
// the run it claims, whatever was damaged or edited, is refused, as unreadable (2) or as a run
// that does not replay to its result (3).

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/best_time.hpp"
#include "app/replay.hpp"
#include "content/names.hpp"
#include "record/trace.hpp"
#include "runs/base64url.hpp"
#include "runs/bytes.hpp"
#include "runs/digest.hpp"
#include "runs/play.hpp"
#include "runs/run_code.hpp"
#include "sim/files.hpp"
#include "sim/harness.hpp"
#include "sim/human_keys.hpp"

namespace {

std::uint64_t shipped_hash() {
  static const std::uint64_t hash =
      app::game_data_hash(sim::read_file(std::string(DRIFTMARK_DATA_DIR) + "/game.json"));
  return hash;
}

// A recording of `frames` frames of `events` from `seed`, made in process as the game makes one;
// `closed`: the window's close button ended its last frame.
app::Script record(std::uint64_t seed, const std::vector<app::KeyEvent>& events,
                   std::uint64_t frames, bool closed) {
  app::ScriptInput keys(events);
  app::Recorder recorder(keys, seed, false, closed, 64u << 20);
  sim::Harness game(std::nullopt, {.input = &recorder.input()}, seed);
  app::FrameHash hash;
  // As the frame ends: a restart that the frame asked for comes after.
  game.engine().on_frame_end = [&](const engine::Engine& e) {
    recorder.frame_end(e, hash, e.frame() == frames, closed && e.frame() == frames);
  };
  game.frames(static_cast<int>(frames));
  app::Script script;
  std::string error;
  EXPECT_TRUE(app::parse_script(recorder.finish(frames), script, error) &&
              app::whole_recording(script, error))
      << error;
  return script;
}

// The trace of a run, every frame's line.
std::string trace_of(std::uint64_t seed, const std::vector<app::KeyEvent>& events,
                     std::uint64_t frames) {
  std::string trace;
  runs::play(sim::shipped_data(), seed, false, events, frames, {},
             [&trace](const engine::Engine& e) { app::append_trace_line(trace, e); });
  return trace;
}

runs::RunCode code_of_recording(const app::Script& recording) {
  runs::RunCode code;
  std::string error;
  EXPECT_TRUE(runs::from_recording(recording, sim::shipped_data(), shipped_hash(), code, error))
      << error;
  return code;
}

// 0 for a code verified, else 2 or 3 as the command line exits, with the reason.
int status_of(std::string_view text, std::string& reason) {
  runs::RunCode code;
  if (!runs::decode(text, code, reason))
    return 2;
  const runs::Verdict v = runs::verify(code, sim::shipped_data(), shipped_hash());
  reason = v.reason;
  return v.verified ? 0 : 3;
}

TEST(RunCodes, ARecordingsCodeReplaysToTheSameTraceAndVerifies) {
  struct Case {
    const char* name;
    std::uint64_t frames;
    bool closed;
  };
  for (const Case& c : {Case{"ended by itself", 7300, false}, Case{"closed", 3700, true},
                        Case{"a minute exactly", 3600, false}}) {
    SCOPED_TRACE(c.name);
    const auto keys = sim::human_keys(11, c.frames, 4);
    const app::Script recording = record(5, keys, c.frames, c.closed);
    const runs::RunCode code = code_of_recording(recording);
    // The close button's frame is not played by any replay as the window played it.
    const std::uint64_t frames = c.closed ? c.frames - 1 : c.frames;
    EXPECT_EQ(code.frames, frames);
    EXPECT_EQ(code.checks.back().frame, frames);
    EXPECT_EQ(code.checks.size(), (frames + runs::kCheckEvery - 1) / runs::kCheckEvery);

    runs::RunCode back;
    std::string error;
    ASSERT_TRUE(runs::decode(runs::encode(code), back, error)) << error;
    EXPECT_EQ(back.events, code.events);
    EXPECT_EQ(back.best, code.best);
    EXPECT_EQ(back.seed, 5u);
    const runs::Verdict v = runs::verify(back, sim::shipped_data(), shipped_hash());
    EXPECT_TRUE(v.verified) << v.reason;
    EXPECT_EQ(v.frames, frames);
    EXPECT_GT(v.best, 0);
    EXPECT_EQ(trace_of(back.seed, back.events, frames), trace_of(5, recording.events, frames));
  }
}

TEST(RunCodes, ALinkOrACodeWithSpacesAroundReadsAsTheCode) {
  const runs::RunCode code = code_of_recording(record(3, sim::human_keys(2, 400, 4), 400, false));
  const std::string text = runs::encode(code);
  for (const std::string& form :
       {runs::link("https://example.org/driftmark/index.html", text),
        "https://example.org/index.html?speed=4&run=" + text + "&x=1",
        "https://example.org/index.html#speed=4&run=" + text, "  " + text + "\n"}) {
    SCOPED_TRACE(form);
    std::string reason;
    EXPECT_EQ(status_of(form, reason), 0) << reason;
  }
  EXPECT_EQ(text.substr(0, 2), "1.");
}

// A payload with a good checksum, in a code's text: for damage that a checksum would otherwise
// hide.
std::string code_of_payload(std::string payload) {
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
  for (int i = 0; i < 4; ++i)
    payload += static_cast<char>(crc >> (8 * i));
  return "1." + runs::base64url(runs::detail::deflate_raw(payload));
}

TEST(RunCodes, EveryTamperedCodeIsRefusedWithItsStatus) {
  // D held from frame 10 to 30 moves the figure from its start, away from any wall; then play.
  std::vector<app::KeyEvent> keys = {{10, app::KeyEvent::Kind::down, 'D'},
                                     {30, app::KeyEvent::Kind::up, 'D'}};
  for (app::KeyEvent e : sim::human_keys(4, 3600, 4)) {
    e.frame += 100;
    keys.push_back(e);
  }
  const runs::RunCode good = code_of_recording(record(9, keys, 3700, false));
  const std::string text = runs::encode(good);
  ASSERT_GT(good.events.size(), 20u);
  auto edited = [&good](const std::function<void(runs::RunCode&)>& edit) {
    runs::RunCode c = good;
    edit(c);
    return runs::encode(c);
  };
  std::string changed = text;
  changed[text.size() / 2] = changed[text.size() / 2] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string code;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {"a changed character", changed, 2, "run code: "},
      {"a character that is not base64url", text.substr(0, 40) + "=" + text.substr(41), 2,
       "bad base64url"},
      {"truncated", text.substr(0, text.size() - 7), 2, "run code: "},
      {"truncated to its version", "1.", 2, "run code: "},
      {"a later version", "2" + text.substr(1), 2, "unknown version 2"},
      {"no version", text.substr(2), 2, "no version"},
      {"too long", "1." + std::string(runs::kMaxCodeChars, 'A'), 2, "longer than"},
      {"a bomb",
       "1." + runs::base64url(
                  runs::detail::deflate_raw(std::string(runs::kMaxPayloadBytes + 1, '\0'))),
       2, "inflates past"},
      {"bytes after the compressed data",
       "1." + runs::base64url(runs::detail::deflate_raw("x") + "junk"), 2,
       "after the compressed data"},
      {"too many frames", edited([](runs::RunCode& c) {
         c.frames = runs::kMaxFrames + 1;
         c.checks = {{runs::kMaxFrames + 1, 0}};
       }),
       2, "frames out of range"},
      {"a check missing", edited([](runs::RunCode& c) { c.checks.erase(c.checks.begin()); }), 2,
       "checks out of place"},
      {"events out of order", edited([](runs::RunCode& c) { std::swap(c.events[0], c.events[5]); }),
       2, "event past the last frame"},
      {"an event past the last frame", edited([](runs::RunCode& c) {
         c.events.push_back({c.frames + 1, app::KeyEvent::Kind::down, 'W'});
       }),
       2, "event past the last frame"},
      {"a bad best time", edited([](runs::RunCode& c) { c.best = NAN; }), 2, "bad best time"},
      {"a payload cut in its header", code_of_payload("\x01\x01\x00\x01"), 2, "bad header"},
      {"a key moved by one frame", edited([](runs::RunCode& c) { ++c.events[0].frame; }), 3,
       "differs at frame "},
      {"an edited seed", edited([](runs::RunCode& c) { ++c.seed; }), 3, "differs at frame 3600"},
      {"the other window mode", edited([](runs::RunCode& c) { c.fullscreen = !c.fullscreen; }), 3,
       "differs at frame 3600"},
      {"an edited time", edited([](runs::RunCode& c) { c.best += 0.5; }), 3, "best time differs"},
      {"a time a step longer",
       edited([](runs::RunCode& c) { c.best = std::nextafter(c.best, 1e9); }), 3,
       "best time differs"},
      {"another game data", edited([](runs::RunCode& c) { ++c.data_hash; }), 3,
       "another game data"},
      {"an edited check", edited([](runs::RunCode& c) { c.checks[0].hash ^= 1; }), 3,
       "differs at frame 3600"},
      {"fewer frames", edited([](runs::RunCode& c) {
         c.frames -= 1;
         c.checks.back().frame -= 1;
         std::erase_if(c.events, [&c](const app::KeyEvent& e) { return e.frame > c.frames; });
       }),
       3, "differs at frame 3699"},
      {"a key left out", edited([](runs::RunCode& c) { c.events.erase(c.events.begin() + 1); }), 3,
       "differs at frame "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_EQ(status_of(c.code, reason), c.status) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
  std::string reason;
  EXPECT_EQ(status_of(text, reason), 0) << reason;
}

// The chain's hash is XXH64 (seed 0) of the words' little-endian bytes, on every platform: values
// from the reference implementation (xxhsum), for input of whole 32-byte stripes and a tail, of a
// tail alone, and of nothing.
TEST(RunCodes, TheWordHashIsXxh64OfTheWordsBytes) {
  const std::uint64_t words[] = {1, 2, 3, 4, 0x8000000000000005u};
  EXPECT_EQ(runs::word_hash(words, 5), 0x7027ec5cad8b41cbu);
  EXPECT_EQ(runs::word_hash(words, 2), 0x4b180fec3ef3d4acu);
  EXPECT_EQ(runs::word_hash(words, 0), 0xef46db3751d8e999u);
}

// A state that differs in one field alone, in the frame that asks for a restart (which wipes the
// difference out of every frame after it), still gives the chain another value.
TEST(RunCodes, TheChainTakesEveryFieldOfTheStateEvenWhereARestartWipesItOut) {
  // D moves the figure; R restarts the room as frame 40 ends.
  const std::vector<app::KeyEvent> keys = {{20, app::KeyEvent::Kind::down, 'D'},
                                           {30, app::KeyEvent::Kind::up, 'D'},
                                           {40, app::KeyEvent::Kind::tap, 'R'}};
  constexpr std::uint64_t kEdited = 40, kFrames = 60;
  auto first_of = [](engine::Engine& e, int object) -> engine::Instance& {
    for (const engine::Instance* i : e.instances_of(object)) {
      if (!i->destroyed)
        return const_cast<engine::Instance&>(*i);
    }
    throw std::logic_error("no instance of the object");
  };
  // The chain after kFrames, and the trace's hash of the last frame.
  auto play = [&keys](const std::function<void(engine::Engine&)>& edit) {
    app::ScriptInput input(keys);
    sim::Harness game(std::nullopt, {.input = &input}, 3);
    runs::HashChain chain;
    std::string scratch;
    std::uint64_t last = 0;
    bool restarted = false;
    game.engine().on_frame_end = [&](const engine::Engine& e) {
      if (e.frame() == kEdited) {
        restarted = e.change() == engine::Change::restart;
        if (edit)
          edit(const_cast<engine::Engine&>(e));
      }
      chain.add(e);
      last = app::frame_hash(e, scratch);
    };
    game.frames(static_cast<int>(kFrames));
    EXPECT_TRUE(restarted);
    return std::pair{chain.value(), last};
  };
  const auto same = play({});
  using content::obj_lines, content::obj_player;
  struct Case {
    const char* name;
    std::function<void(engine::Engine&)> edit;
  };
  const Case cases[] = {
      {"a line's position by one step",
       [&](engine::Engine& e) {
         auto& i = first_of(e, obj_lines);
         i.x = std::nextafter(i.x, 1e9f);
       }},
      {"a line's speed", [&](engine::Engine& e) { first_of(e, obj_lines).vspeed += 1; }},
      {"the figure's scale", [&](engine::Engine& e) { first_of(e, obj_player).image_yscale *= 2; }},
      {"its tint", [&](engine::Engine& e) { first_of(e, obj_player).rest().image_blend ^= 1; }},
      {"its visibility", [&](engine::Engine& e) { first_of(e, obj_player).visible ^= true; }},
      {"its depth", [&](engine::Engine& e) { first_of(e, obj_player).rest().depth += 1; }},
      {"an alarm the trace leaves out",
       [&](engine::Engine& e) { first_of(e, obj_player).set_alarm(11, 7); }},
      {"an object's own variable by one step",
       [&](engine::Engine& e) {
         auto& i = first_of(e, obj_player);
         double v;
         std::memcpy(&v, i.vars_storage, sizeof v);
         v = std::nextafter(v, 1e300);
         std::memcpy(i.vars_storage, &v, sizeof v);
       }},
      {"the global stam",
       [](engine::Engine& e) { e.globals().stam = std::nextafter(e.globals().stam, 1e300); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto edited = play(c.edit);
    EXPECT_EQ(edited.second, same.second);  // the restart wiped it out of the trace
    EXPECT_NE(edited.first, same.first);
  }
  // The trace writes every NaN as null, and a NaN's sign is the processor's: the chain does not
  // tell them apart either.
  auto nan_var = [&](double nan) {
    return [&first_of, nan](engine::Engine& e) {
      std::memcpy(first_of(e, obj_player).vars_storage, &nan, sizeof nan);
    };
  };
  EXPECT_EQ(play(nan_var(std::nan(""))).first, play(nan_var(-std::nan("1"))).first);
}

}  // namespace
