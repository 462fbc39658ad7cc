// The trace writer: each line is made from the line before where the frame's objects allow, and
// must be, byte for byte, the line written whole.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/files.hpp"
#include "app/trace_writer.hpp"
#include "engine/api.hpp"
#include "engine/engine.hpp"
#include "record/trace.hpp"
#include "sim/harness.hpp"
#include "sim/random_keys.hpp"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// The first line where two traces differ, or "" where they are the same.
std::string first_difference(const std::string& written, const std::string& expected) {
  std::istringstream a(written), b(expected);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b)
      return written == expected ? "" : "the same lines, other bytes";
    if (la != lb || more_a != more_b)
      return "line " + std::to_string(n) + ":\n  written  " + la + "\n  expected " + lb;
  }
}

// Runs `frames` frames of the harness's game, each frame's line written both by a TraceWriter
// into a file and whole by append_trace_line, and gives both.
struct Traced {
  std::string written, expected;
};
template <class BeforeFrame>
Traced trace_both(sim::Harness& h, int frames, BeforeFrame before_frame) {
#if defined(_WIN32)
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  const fs::path path = fs::temp_directory_path() / ("driftmark-trace-" + std::to_string(pid));
  Traced t;
  std::string error;
  {
    app::OutputFile file;
    EXPECT_TRUE(file.open(path.string(), error)) << error;
    app::TraceWriter writer(file);
    auto chained = h.engine().on_frame_end;
    h.engine().on_frame_end = [&](const engine::Engine& e) {
      if (chained)
        chained(e);
      writer.write(e);
      app::append_trace_line(t.expected, e);
    };
    for (int i = 0; i < frames && !h.engine().ended(); ++i) {
      before_frame(h);
      h.frame();
    }
    h.engine().on_frame_end = chained;
    EXPECT_TRUE(writer.flush()) << writer.error();
    EXPECT_TRUE(file.commit(error)) << error;
  }
  std::ifstream in(path, std::ios::binary);
  t.written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  fs::remove(path);
  return t;
}

// The shipped game under random keys: runs restart, sounds start, pickups come and go, the lines
// speed up, and each line is written over several blocks of the writer's buffers.
TEST(TraceWriter, WritesTheShippedGamesLinesAsTheyAreWrittenWhole) {
  for (const std::uint64_t seed : {1u, 7u, 23u}) {
    SCOPED_TRACE(seed);
    sim::Harness h(seed);
    sim::RandomKeys keys(seed);
    const Traced t =
        trace_both(h, 3000, [&keys](sim::Harness& g) { keys.before_frame(g.engine().keyboard()); });
    ASSERT_GT(t.expected.size(), 1000000u);
    EXPECT_EQ(first_difference(t.written, t.expected), "");
  }
}

// Objects of the test's own, whose numbers take every form the trace writes (whole and not,
// negative, with an exponent, null) and change length both ways from one frame to the next,
// with instances created and destroyed among others and an instance that never changes.
struct ChurnVars {
  double a;
  double b;
};
int g_step = 0;

struct Churn {
  static void step(engine::Ctx& g) {
    static const double values[] = {0,      7,     10,     -10,   99.5,  1e-5,     123456.7,
                                    -0.0,   1e22,  3e-300, 0.1,   2.5,   -1234.5,  1e15,
                                    1.5e-7, 640,   -0.001, 1e100, 65536, 0.0001,   -7e-5,
                                    1e-310, 33.25, 1e16,   -1e15, 9.875, 100000.5, 12};
    constexpr int n = static_cast<int>(sizeof values / sizeof values[0]);
    const int k = g_step++;
    engine::Instance& self = g.self();
    self.x = static_cast<float>(values[k % n]);
    self.y = static_cast<float>(values[(k / 3) % n]);
    if (k % 5 == 0)
      self.hspeed = static_cast<float>(values[(k * 7) % n]);
    ChurnVars& v = self.vars<ChurnVars>();
    v.a = k % 11 == 0   ? std::numeric_limits<double>::quiet_NaN()
          : k % 13 == 0 ? std::numeric_limits<double>::infinity()
                        : values[(k * 5) % n] / 3;
    if (k % 4 == 0)
      g.global().stam = values[(k / 4) % n];
    if (k % 3 == 0)
      g.instance_create_depth(k % 17, k % 9, k % 2 == 0 ? 5 : -5, 1);
    if (k % 97 == 96)
      g.room_restart();
  }
};

struct Brief {
  static void step(engine::Ctx& g) {
    engine::Instance& self = g.self();
    self.image_xscale += 0.25f;
    if ((g_step + static_cast<int>(self.x)) % 4 == 0) {
      g.instance_destroy();
      // Now and then another object's instance in its place: as many instances as before, of
      // other objects.
      if (g_step % 2 == 0)
        g.instance_create_depth(self.x, self.y, 0, 2);
    }
  }
};

TEST(TraceWriter, FollowsNumbersOfEveryFormAndInstancesComingAndGoing) {
  engine::GameData data;
  engine::ObjectTable table(3);
  const char* names[] = {"obj_churn", "obj_brief", "obj_still"};
  for (std::size_t o = 0; o < 3; ++o) {
    data.objects.push_back({names[o], -1, true});
    table[o].name = names[o];
  }
  table[0].step = Churn::step;
  table[0].vars = {{"a", engine::read_var<ChurnVars, &ChurnVars::a>},
                   {"b", engine::read_var<ChurnVars, &ChurnVars::b>}};
  table[1].step = Brief::step;
  data.rooms.push_back(
      sim::bare_room(100, 100, {{0, 1, 2, 1, 1}, {2, 3, 4, 1, 1}, {2, 5, 6, 1, 1}}));
  g_step = 0;
  sim::Harness h(std::move(data), std::move(table));
  const Traced t = trace_both(h, 400, [](sim::Harness&) {});
  ASSERT_GT(t.expected.size(), 100000u);
  EXPECT_EQ(first_difference(t.written, t.expected), "");
  for (const char* seen : {"null", "e+22", "e-300", "-1234.5", "\"restart\"", "1e-05"})
    EXPECT_NE(t.expected.find(seen), std::string::npos) << seen;
}

}  // namespace
