// Replays: a run recorded through RecordingInput and written as an input script plays back the
// same, frame for frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/replay.hpp"
#include "game/objects.hpp"
#include "platform/headless/headless.hpp"
#include "record/input_script.hpp"
#include "record/trace.hpp"
#include "sim/harness.hpp"

namespace {

using app::KeyEvent;
using Kind = app::KeyEvent::Kind;
namespace headless = platform::headless;

// The shipped game on the headless platform, its input given; collects one trace line a frame.
struct Played {
  std::vector<std::string> trace;
  bool ended = false;
};

Played play(engine::Input& input, std::uint64_t seed, int frames) {
  const engine::GameData& data = sim::shipped_data();
  headless::Clock clock;
  headless::Audio audio(clock, data.sounds);
  headless::Window window;
  headless::NullRenderer renderer;
  engine::EngineOptions options;
  options.seeded = true;
  options.seed = seed;
  engine::Engine game(data, game::object_table(), {clock, input, audio, window, renderer}, options);
  Played run;
  game.on_frame_end = [&run](const engine::Engine& e) {
    run.trace.emplace_back();
    app::append_trace_line(run.trace.back(), e);
  };
  game.start();
  for (int i = 0; i < frames; ++i) {
    if (!game.run_frame()) {
      run.ended = true;
      break;
    }
  }
  return run;
}

app::Script parse(const std::string& text) {
  app::Script script;
  std::string error;
  EXPECT_TRUE(app::parse_script(text, script, error)) << error << "\n" << text;
  return script;
}

// A busy script: movement and focus held and let go, taps, repeats, ups of keys that are not
// down, a down and an up of one key before the same frame in both orders, R and P, and codes that
// need a second digit. Escape comes last, if at all.
std::string busy_script(std::uint64_t seed, int frames, bool escape_at_end) {
  std::mt19937_64 rng(seed);
  const std::vector<std::string> keys = {"W",     "A",     "S", "D", "Up", "Down", "Left", "Right",
                                         "Space", "Space", "R", "P", "5",  "08",   "9",    "200"};
  const char* kinds[] = {"down", "up", "tap"};
  std::string text = "seed " + std::to_string(seed) + "\n";
  for (int frame = 1; frame < frames; ++frame) {
    const int n = static_cast<int>(rng() % 8) == 0 ? static_cast<int>(rng() % 4) : 0;
    for (int i = 0; i < n; ++i) {
      const std::string& key = keys[rng() % keys.size()];
      // R and P only as the occasional tap, so runs get somewhere.
      if ((key == "R" || key == "P") && rng() % 10 != 0)
        continue;
      text += std::to_string(frame) + " " + kinds[rng() % 3] + " " + key + "\n";
    }
  }
  if (escape_at_end)
    text += std::to_string(frames - 5) + " tap Escape\n";
  return text;
}

TEST(Replay, ARecordedRunPlaysBackTheSameFrameForFrame) {
  struct Case {
    std::uint64_t seed;
    int frames;
    bool escape;
  };
  for (const Case c : {Case{3, 20'000, false}, Case{11, 6'000, true}, Case{12345, 3'000, false}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const app::Script script = parse(busy_script(c.seed, c.frames, c.escape));

    app::ScriptInput plain_input(script.events);
    const Played plain = play(plain_input, script.seed, c.frames);

    app::ScriptInput scripted(script.events);
    app::RecordingInput recorder(scripted);
    const Played recorded = play(recorder, script.seed, c.frames);
    // Recording changes nothing in the run itself.
    ASSERT_EQ(recorded.trace, plain.trace);
    ASSERT_FALSE(recorder.events().empty());

    const std::string text = app::to_script(script.seed, recorder.events());
    const app::Script back = parse(text);
    ASSERT_TRUE(back.has_seed);
    EXPECT_EQ(back.seed, c.seed);
    app::ScriptInput replay_input(back.events);
    const Played replayed = play(replay_input, back.seed, c.frames);

    EXPECT_EQ(replayed.ended, c.escape);
    ASSERT_EQ(replayed.trace.size(), recorded.trace.size());
    for (std::size_t f = 0; f < recorded.trace.size(); ++f)
      ASSERT_EQ(replayed.trace[f], recorded.trace[f]) << "first difference in frame " << f + 1;

    // Recording the replay gives the same script again.
    app::ScriptInput again_input(back.events);
    app::RecordingInput again(again_input);
    play(again, back.seed, c.frames);
    EXPECT_EQ(app::to_script(back.seed, again.events()), text);
  }
}

TEST(Replay, TheRecorderKeepsOnlyEventsThatChangeTheKeyboard) {
  const app::Script script = parse(
      "2 down D\n3 down D\n"  // a repeat presses nothing
      "4 up W\n"              // W was not down
      "5 tap D\n"             // D is held: the down is a repeat, the up lets go
      "6 down D\n"
      "7 up D\n7 tap D\n"  // held, let go, down and up again: pressed, not held
      "8 down Space\n8 up Space\n8 down Space\n"  // pressed and held
      "9 up Space\n9 down Space\n");              // held, and pressed again
  app::ScriptInput inner(script.events);
  app::RecordingInput recorder(inner);
  engine::Keyboard keyboard;
  for (std::uint64_t f = 1; f <= 10; ++f)
    recorder.poll(f, keyboard);
  const int D = 'D', space = engine::vk::space;
  const std::vector<KeyEvent> want = {
      {2, Kind::down, D},     {5, Kind::up, D},     {6, Kind::down, D},
      {7, Kind::up, D},       {7, Kind::down, D},   {7, Kind::up, D},
      {8, Kind::down, space}, {9, Kind::up, space}, {9, Kind::down, space},
  };
  EXPECT_EQ(recorder.events(), want);
  keyboard.sample();
  EXPECT_TRUE(keyboard.held(space));
  EXPECT_FALSE(keyboard.held(D));
}

// What a keyboard fed with the events holds and has pressed in each of the first frames.
std::vector<std::string> keyboard_frames(const std::vector<KeyEvent>& events) {
  app::ScriptInput input(events);
  engine::Keyboard keyboard;
  std::vector<std::string> frames;
  for (std::uint64_t f = 1; f <= 6; ++f) {
    input.poll(f, keyboard);
    keyboard.sample();
    std::string state;
    for (int key = 0; key < engine::kKeyCount; ++key) {
      if (keyboard.held(key) || keyboard.pressed(key))
        state += app::key_name(key) + (keyboard.held(key) ? "+held" : "") +
                 (keyboard.pressed(key) ? "+pressed" : "") + " ";
    }
    frames.push_back(state);
  }
  return frames;
}

TEST(Replay, ScriptTextWritesTapsOnlyWhereTheyAreExact) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    const char* text;
  };
  const int D = 'D', R = 'R', space = engine::vk::space;
  const Case cases[] = {
      {"down and up before one frame", {{4, Kind::down, R}, {4, Kind::up, R}}, "seed 9\n4 tap R\n"},
      {"another key between",
       {{4, Kind::down, R}, {4, Kind::down, D}, {4, Kind::up, R}},
       "seed 9\n4 tap R\n4 down D\n"},
      {"up before down stays two lines",
       {{4, Kind::up, D}, {4, Kind::down, D}},
       "seed 9\n4 up D\n4 down D\n"},
      {"up, down, up",
       {{4, Kind::up, D}, {4, Kind::down, D}, {4, Kind::up, D}},
       "seed 9\n4 up D\n4 tap D\n"},
      {"held over a frame",
       {{4, Kind::down, space}, {5, Kind::up, space}},
       "seed 9\n4 down Space\n5 up Space\n"},
      {"a second down first",
       {{4, Kind::down, D}, {4, Kind::down, D}, {4, Kind::up, D}},
       "seed 9\n4 down D\n4 tap D\n"},
      {"codes that need two digits",
       {{1, Kind::down, 5}, {2, Kind::down, 8}, {3, Kind::down, '5'}, {3, Kind::down, 200}},
       "seed 9\n1 down 05\n2 down 08\n3 down 5\n3 down 200\n"},
      {"nothing", {}, "seed 9\n"},
  };
  for (const Case& c : cases) {
    const std::string text = app::to_script(9, c.events);
    EXPECT_EQ(text, c.text) << c.name;
    // And the text reads back as events with the same effect, frame by frame.
    const app::Script back = parse(text);
    EXPECT_EQ(back.seed, 9u);
    EXPECT_EQ(keyboard_frames(back.events), keyboard_frames(c.events)) << c.name;
  }
}

TEST(Replay, TheCloseButtonPassesThroughTheRecorder) {
  struct Closing final : engine::Input {
    std::uint64_t frame = 0;
    void poll(std::uint64_t f, engine::Keyboard&) override { frame = f; }
    bool quit_requested() override { return frame >= 7; }
  } inner;
  app::RecordingInput recorder(inner);
  const Played run = play(recorder, 1, 100);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.trace.size(), 7u);
}

// The close button ending a replay before its recording's last frame is the player's doing, not
// a run that went another way: only a game that ended by itself there differs.
TEST(Replay, TheCloseButtonDuringAReplayIsNoDifference) {
  for (const bool closed : {true, false}) {
    struct Closing final : engine::Input {
      std::uint64_t frame = 0;
      void poll(std::uint64_t f, engine::Keyboard&) override { frame = f; }
      bool quit_requested() override { return frame >= 7; }
    } input;
    const engine::GameData& data = sim::shipped_data();
    headless::Clock clock;
    headless::Audio audio(clock, data.sounds);
    headless::Window window;
    headless::NullRenderer renderer;
    engine::Engine game(data, game::object_table(), {clock, input, audio, window, renderer}, {});
    game.start();
    while (game.run_frame()) {
    }
    app::Script recording;
    recording.recorded_frames = 100;
    app::Replay replay(recording);
    replay.game_over(game, closed);
    EXPECT_EQ(replay.differs_at(), closed ? 0u : 7u) << (closed ? "closed" : "ended by itself");
  }
}

// A recording is kept to the size that a replay reads: the frame after which another might not
// fit is its last, and what it holds is whole and replays, checks and all.
TEST(Replay, ARecordingStopsWhereItWouldOutgrowWhatAReplayReads) {
  struct Case {
    const char* what;
    std::vector<KeyEvent> events;  // for the first frames, repeated after them
    std::uint64_t every;
    std::size_t max_bytes;
  };
  // Every key (but Escape, which ends the game) let go, pressed and let go again in one frame,
  // held again in the next: the most a frame can add.
  std::vector<KeyEvent> every_key;
  for (int key = 0; key < engine::kKeyCount; ++key) {
    if (key == engine::vk::escape)
      continue;
    every_key.push_back({1, Kind::down, key});
    every_key.push_back({2, Kind::up, key});
    every_key.push_back({2, Kind::tap, key});
  }
  std::vector<KeyEvent> letters;
  for (int key = 'A'; key <= 'Z'; ++key)
    letters.push_back({1, Kind::tap, key});
  const std::size_t frame = app::Recorder::kFrameBytes;
  const Case cases[] = {
      {"every key, every frame", every_key, 2, 3 * frame},
      {"every key, every frame, more room", every_key, 2, 10 * frame + 12345},
      {"a tap of every letter each frame", letters, 1, 64 << 10},
      {"no keys at all: checks", {}, 1, frame + 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyEvent> events;
    for (std::uint64_t f = 0; f < 20'000; f += c.every) {
      for (KeyEvent e : c.events) {
        e.frame += f;
        events.push_back(e);
      }
    }
    const engine::GameData& data = sim::shipped_data();
    headless::Clock clock;
    headless::Audio audio(clock, data.sounds);
    headless::Window window;
    headless::NullRenderer renderer;
    engine::EngineOptions options;
    options.seeded = true;
    options.seed = 5;
    app::ScriptInput scripted(events);
    app::Recorder recorder(scripted, 5, false, false, c.max_bytes);
    engine::Engine game(data, game::object_table(),
                        {clock, recorder.input(), audio, window, renderer}, options);
    app::FrameHash hash;
    std::vector<std::string> trace;
    bool stop = false;
    game.on_frame_end = [&](const engine::Engine& e) {
      trace.emplace_back();
      app::append_trace_line(trace.back(), e);
      stop = recorder.frame_end(e, hash, e.frame() == 100'000, false);
    };
    game.start();
    while (!stop && game.run_frame()) {
    }
    ASSERT_TRUE(recorder.full());
    const std::string text = recorder.finish(game.frame());
    EXPECT_LE(text.size(), c.max_bytes);
    EXPECT_GT(text.size(), c.max_bytes - frame);
    const app::Script back = parse(text);
    std::string error;
    ASSERT_TRUE(app::whole_recording(back, error)) << error;
    EXPECT_EQ(back.recorded_frames, trace.size());
    ASSERT_FALSE(back.checks.empty());
    EXPECT_EQ(back.checks.back().frame, trace.size());

    app::ScriptInput replay_input(back.events);
    const Played replayed = play(replay_input, back.seed, static_cast<int>(trace.size()));
    EXPECT_EQ(replayed.trace, trace);
  }
}

TEST(Replay, EveryKeyCodeIsWrittenAsANameThatReadsBackAsTheSameCode) {
  for (int key = 0; key < engine::kKeyCount; ++key) {
    EXPECT_EQ(app::parse_key(app::key_name(key)), key) << app::key_name(key);
  }
  // By its code, a key is one of the keyboard's 256.
  EXPECT_EQ(app::parse_key("255"), 255);
  EXPECT_EQ(app::parse_key("256"), -1);
}

}  // namespace
