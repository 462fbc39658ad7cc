#include "runs/play.hpp"

#include <algorithm>

#include "game/objects.hpp"
#include "platform/headless/headless.hpp"
#include "runs/run_code.hpp"

namespace runs {

bool checked_frame(std::uint64_t frame, std::uint64_t last) {
  return frame == last || frame % kCheckEvery == 0;
}

Played play(const engine::GameData& data, std::uint64_t seed, bool fullscreen,
            const std::vector<app::KeyEvent>& events, std::uint64_t frames, Expected expected,
            const std::function<void(const engine::Engine&)>& each_frame) {
  // The headless machine of the game's command line: a clock that never waits, the keys, the
  // sound model, a window mode that is only a flag, no picture.
  platform::headless::Clock clock;
  platform::headless::Audio audio(clock, data.sounds);
  platform::headless::Window window;
  window.set_fullscreen(fullscreen);
  platform::headless::NullRenderer renderer;
  app::ScriptInput keys(events);
  engine::EngineOptions options;
  options.seeded = true;
  options.seed = seed;
  const engine::ObjectTable table = game::object_table();
  engine::Engine game(data, table, {clock, keys, audio, window, renderer}, options);

  Played out;
  BestSoFar best;
  app::FrameHash hash;
  HashChain chain;
  std::size_t next_chain = 0, next_frame = 0;
  // The first check of `checks` from `next` on that is of this frame and differs from `value`.
  auto compare = [&out](const std::vector<app::Check>* checks, std::size_t& next,
                        std::uint64_t frame, std::uint64_t value) {
    for (; checks != nullptr && next < checks->size() && (*checks)[next].frame <= frame; ++next) {
      if (out.differs_at == 0 && (*checks)[next].frame == frame && (*checks)[next].hash != value)
        out.differs_at = frame;
    }
  };
  bool ended = false;
  game.on_frame_end = [&](const engine::Engine& e) {
    const std::uint64_t frame = e.frame();
    out.frames = frame;
    best.frame_ended(e);
    chain.add(e);
    // A recording's checks are its frames' trace hashes, worked out only where it has one.
    if (expected.frames != nullptr && next_frame < expected.frames->size() &&
        (*expected.frames)[next_frame].frame <= frame)
      compare(expected.frames, next_frame, frame, hash.of(e));
    compare(expected.chains, next_chain, frame, chain.value());
    if (checked_frame(frame, frames))
      out.checks.push_back({frame, chain.value()});
    ended = e.change() == engine::Change::end;
    if (each_frame)
      each_frame(e);
  };
  game.start();
  while (out.frames < frames && out.differs_at == 0 && !ended)
    game.run_frame();
  if (out.differs_at == 0 && out.frames < frames)
    out.differs_at = std::max<std::uint64_t>(out.frames, 1);
  out.best = best.best();
  return out;
}

}  // namespace runs
