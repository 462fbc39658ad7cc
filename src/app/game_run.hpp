#pragma once
// One run of the game from its command line to its exit status: main's work.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/best_time.hpp"
#include "app/files.hpp"
#include "app/loop.hpp"
#include "app/machine.hpp"
#include "app/options.hpp"
#include "app/replay.hpp"
#include "app/sharing.hpp"
#include "app/trace_writer.hpp"
#include "content/pad_mappings.hpp"
#include "engine/engine.hpp"
#include "record/input_script.hpp"
#include "record/run_clock.hpp"
#include "runs/ghost.hpp"

namespace app {

// One run of the game: its options, inputs, outputs, machine and engine, and what each frame
// leaves behind.
class GameRun final : public Run {
 public:
  // Reads the options and sets everything up; the exit status when the game is not to run (the
  // help, a refusal), nothing when it is.
  std::optional<int> prepare(int argc, char** argv);
  engine::Engine& engine() override { return *game_; }
  bool frame() override;
  int finish() override;
  bool vsync() const { return opt_.vsync; }

 private:
  // The steps of prepare, in order; each but choose_seed gives the exit status when the game is
  // not to run. The options.
  std::optional<int> read_options(int argc, char** argv);
  // The input script, or the recording a replay plays.
  std::optional<int> read_script();
  // The game's data and the pads' mappings, once no output is in the way of them.
  std::optional<int> load_data(const std::filesystem::path& data_dir,
                               const std::filesystem::path& executable);
  // The seed: --seed, else the script's, else one drawn for a recording, else the engine's own.
  void choose_seed();
  // Every output is opened now, so that a path that cannot be written is reported before the
  // game starts; each takes its name only once it is whole. The best time is read here too.
  std::optional<int> open_outputs(const std::filesystem::path& data_dir);
  // The machine (a window, or headless), the recorder or the replay, and the engine.
  std::optional<int> start(const std::filesystem::path& data_dir);

  // What the frame leaves behind, and whether the game ends with it.
  bool frame_end(const engine::Engine& e);
  // The same for a run with some output or comparison at every frame (writes_frames_): out of
  // line, as most runs have none.
  DRIFTMARK_NOINLINE bool write_frame(const engine::Engine& e);
  // A run ended after `seconds`: the best time and the window's title learn of it.
  void run_ended(double seconds);
  // The window's close button ended the game in this frame.
  bool closed(const engine::Engine& e);

  Options opt_;
  bool replaying_ = false;
  Script script_;
  engine::GameData data_;
  content::PadMappings pad_mappings_;
  engine::EngineOptions eo_;
  OutputFile record_file_, trace_file_, screenshot_file_;
  std::unique_ptr<ScriptInput> keys_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Replay> replay_;
  std::unique_ptr<engine::Engine> game_;
  std::unique_ptr<TraceWriter> trace_;
  BestTime best_;
  RunClock runs_;
  FrameHash hash_;
  std::unique_ptr<Sharing> sharing_;
  std::optional<runs::RunCode> code_;  // the code a replay plays
  std::unique_ptr<runs::CodeReplay> code_replay_;
  std::optional<runs::RunCode> ghost_code_;  // the run raced
  std::unique_ptr<runs::Ghost> ghost_;
  // The frame --frames or the replay ends with, if any.
  static constexpr std::uint64_t kNoLastFrame = UINT64_MAX;
  std::uint64_t last_frame_ = kNoLastFrame;
  bool last_frame_run_ = false;  // frame_end's answer for the frame just run
  // A trace, a replay, a code replayed, a recording or a run shared: something is written or
  // compared as each frame ends.
  bool writes_frames_ = false;
};

// Sets a game up from its command line and runs it to its end: the exit status.
int run_game(int argc, char** argv);

}  // namespace app
