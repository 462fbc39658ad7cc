// level_bot: plays rm_test headless with simple bots and prints how long each survives. The
// README's level-design figures come from it.
//
// Run by hand from the repository root; CMake builds it as level_bot:
//   build/tools/level_bot data good 30 300     # data dir, bot, runs, cap in seconds
//
// Bots: idle (no keys); novice (re-decides every 12 frames, looks 15 ahead, 4-pixel margin, no
// focus); good_nofocus (every 5 frames, 36 ahead, 2-pixel margin); good (the same, and focuses
// when a hit is 3 frames away); oracle (every frame, exact positions, can slip between a fast
// line's steps: no person can). Every bot but the oracle treats a line as solid over the whole
// distance it moves in a step.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/game_data.hpp"
#include "game/objects.hpp"
#include "hazards/lines.hpp"
#include "player/player.hpp"
#include "sim/harness.hpp"

namespace {

using namespace content;
namespace vk = engine::vk;

// A line as the bot predicts it: the same rules as the game's Step event and the motion.
struct Line {
  int object;
  float prev, pos, other, motion;
  double theamt, amtadd, far_edge;
  float xs, ys;
};

struct World {
  std::vector<Line> lines;
  float x, y;
  double scale;
  int width, height;
};

struct Bot {
  bool plans = false;  // idle when false
  bool focus = false;
  int horizon = 0;
  int every = 1;
  int margin = 0;
  bool swept = false;
};

long pixel(double v) {
  return static_cast<long>(std::nearbyint(v));
}

bool touches(const World& w, const Bot& bot) {
  const double s = static_cast<float>(w.scale);
  const long m = bot.margin;
  const long pl = pixel(w.x - 7.0 * s) - m, pr = pixel(w.x + 6.0 * s) + m;
  const long pt = pixel(w.y - 7.0 * s) - m, pb = pixel(w.y + 6.0 * s) + m;
  for (const Line& l : w.lines) {
    const double lo = bot.swept ? std::min(l.prev, l.pos) : l.pos;
    const double hi = bot.swept ? std::max(l.prev, l.pos) : l.pos;
    long ll, lr, lt, lb;
    if (l.object == obj_lines) {
      ll = pixel(lo - 2.0 * l.xs), lr = pixel(hi + 1.0 * l.xs);
      lt = pixel(l.other - 2.0 * l.ys), lb = pixel(l.other + 1.0 * l.ys);
    } else {
      lt = pixel(lo - 2.0 * l.ys), lb = pixel(hi + 1.0 * l.ys);
      ll = pixel(l.other - 2.0 * l.xs), lr = pixel(l.other + 1.0 * l.xs);
    }
    if (!(pl > lr || ll > pr || pt > lb || lt > pb))
      return true;
  }
  return false;
}

void advance(World& w, int dx, int dy) {
  const double spee = 3;
  if (dy != 0)
    w.y = static_cast<float>(w.y + dy * spee);
  if (dx != 0)
    w.x = static_cast<float>(w.x + dx * spee);
  w.y = static_cast<float>(std::clamp<double>(w.y, 0, w.height));
  w.x = static_cast<float>(std::clamp<double>(w.x, 0, w.width));
  w.scale = w.scale + 0.2 * (1 - w.scale);
  for (Line& l : w.lines) {
    l.theamt += l.amtadd;
    if (0 - l.pos > 1e-10)
      l.motion = static_cast<float>(l.theamt);
    if (l.pos - l.far_edge > 1e-10)
      l.motion = static_cast<float>(-l.theamt);
    l.prev = l.pos;
    l.pos = static_cast<float>(static_cast<double>(l.pos) + l.motion);
  }
}

World look(sim::Harness& h) {
  World w;
  const engine::Room& room = h.engine().room();
  w.width = room.width;
  w.height = room.height;
  const engine::Instance& p = h.one(obj_player);
  w.x = p.x;
  w.y = p.y;
  w.scale = sim::vars_of<player::PlayerVars>(p).scale;
  for (int o : {obj_lines, obj_lines1}) {
    for (const engine::Instance* i : h.of(o)) {
      const auto& v = sim::vars_of<hazards::LinesVars>(*i);
      const bool along_x = o == obj_lines;
      const float pos = along_x ? i->x : i->y;
      w.lines.push_back({o, pos, pos, along_x ? i->y : i->x, along_x ? i->hspeed : i->vspeed,
                         v.theamt, v.amtadd, static_cast<double>(along_x ? w.width : w.height),
                         i->image_xscale, i->image_yscale});
    }
  }
  return w;
}

// Holds the keys for a move: dx, dy in -1..1, and Space.
class Keys {
 public:
  explicit Keys(sim::Harness& h) : h_(h) {}
  void set(int dx, int dy, bool space) {
    const bool want[5] = {dy<0, dy> 0, dx<0, dx> 0, space};
    const int keys[5] = {vk::up, vk::down, vk::left, vk::right, vk::space};
    for (int k = 0; k < 5; ++k) {
      if (want[k] && !held_[k])
        h_.down(keys[k]);
      if (!want[k] && held_[k])
        h_.up(keys[k]);
      held_[k] = want[k];
    }
  }

 private:
  sim::Harness& h_;
  bool held_[5] = {};
};

// Seconds until the first failure, or the cap.
double survive(const engine::GameData& data, const Bot& bot, std::uint64_t seed, int cap) {
  sim::Harness h(data, game::object_table(), seed);
  Keys keys(h);
  int frame = 1;
  for (; frame <= cap * 60; ++frame) {
    if (bot.plans && (frame - 1) % bot.every == 0) {
      // Two legs: one direction for the first third of the horizon, another for the rest. The
      // plan that lives longest wins; ties go to the one ending nearest the pickup and the
      // middle of the room.
      const World now = look(h);
      const auto pickups = h.of(obj_extra);
      const double tx = pickups.empty() ? now.width / 2.0 : pickups[0]->x;
      const double ty = pickups.empty() ? now.height / 2.0 : pickups[0]->y;
      const double want_pickup = h.stam() < 1.5 ? 1 : 0.1;
      int best_life = -1, best_dx = 0, best_dy = 0;
      double best_score = -1e18;
      for (int d1 = 0; d1 < 9; ++d1) {
        for (int d2 = 0; d2 < 9; ++d2) {
          World w = now;
          int life = bot.horizon + 1;
          for (int k = 0; k < bot.horizon; ++k) {
            const int d = k < bot.horizon / 3 ? d1 : d2;
            advance(w, d % 3 - 1, d / 3 - 1);
            if (touches(w, bot)) {
              life = k;
              break;
            }
          }
          const double score = -std::hypot(w.x - tx, w.y - ty) * want_pickup -
                               0.3 * std::hypot(w.x - now.width / 2.0, w.y - now.height / 2.0);
          if (life > best_life || (life == best_life && score > best_score)) {
            best_life = life, best_score = score;
            best_dx = d1 % 3 - 1, best_dy = d1 / 3 - 1;
          }
        }
      }
      keys.set(best_dx, best_dy, bot.focus && best_life < 3 && h.stam() > 1e-10);
    }
    h.frame();
    for (const std::string& s : h.last_sounds()) {
      if (s == "snd_fail")
        return frame / 60.0;
    }
  }
  return cap;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Survival times of scripted bots on a room, headless.", "level_bot"};
  std::string data_dir, name;
  int runs = 0, cap = 0;
  cli.add_option("DATA_DIR", data_dir, "the data directory")->required();
  cli.add_option("BOT", name, "which bot plays")
      ->required()
      ->check(CLI::IsMember({"idle", "novice", "good_nofocus", "good", "oracle"}));
  cli.add_option("RUNS", runs, "how many runs, seeds 1000 on")
      ->required()
      ->check(CLI::PositiveNumber);
  cli.add_option("CAP", cap, "the seconds a run may last at most")
      ->required()
      ->check(CLI::PositiveNumber);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : 2;  // the help, or a usage error (status 2, as the game's)
  }
  const engine::GameData data = content::load_game_data(data_dir, game::requirements());
  Bot bot;
  if (name == "novice")
    bot = {true, false, 15, 12, 4, true};
  else if (name == "good_nofocus")
    bot = {true, false, 36, 5, 2, true};
  else if (name == "good")
    bot = {true, true, 36, 5, 2, true};
  else if (name == "oracle")
    bot = {true, true, 30, 1, 0, false};
  std::vector<double> secs;
  for (int i = 0; i < runs; ++i)
    secs.push_back(survive(data, bot, 1000 + static_cast<std::uint64_t>(i), cap));
  std::sort(secs.begin(), secs.end());
  double sum = 0;
  for (double s : secs)
    sum += s;
  std::printf("%s: %d runs, survived min %.1f s, median %.1f s, mean %.1f s, max %.1f s\n",
              name.c_str(), runs, secs.front(), secs[secs.size() / 2], sum / runs, secs.back());
  return 0;
}
