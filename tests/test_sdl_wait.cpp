// The pacing wait of the real clock, on a fake clock: how long it sleeps, how long it spins and
// how often it takes the window's events.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/sdl/wait.hpp"

namespace {

using platform::sdl::kSleepSliceNs;
using platform::sdl::SleepMargin;
using platform::sdl::wait_until;

// Sleeps overshoot by `oversleep`; reading the clock costs a microsecond, so a spin moves on.
class FakeOps final : public platform::sdl::WaitOps {
 public:
  std::int64_t now_ns() override { return now += 1'000; }
  void sleep_ns(std::int64_t ns) override {
    ++sleeps;
    now += ns + oversleep;
    last_wake = now;
  }
  void pump() override { pumps.push_back(now); }

  std::int64_t now = 0;
  std::int64_t oversleep = 0;
  std::int64_t last_wake = 0;
  int sleeps = 0;
  std::vector<std::int64_t> pumps;
};

constexpr std::int64_t kPeriod = 16'666'667;  // one frame at 60 a second

TEST(SleepMargin, FollowsTheOvershootWithinItsBounds) {
  struct Case {
    std::int64_t oversleep;
    std::int64_t expected;
  };
  const Case cases[] = {
      {0, SleepMargin::kMinNs},          // a precise timer still leaves a little to spin
      {200'000, 250'000},                // a quarter more than the overshoot seen
      {5'000'000, SleepMargin::kMaxNs},  // a coarse timer: spin the fixed budget, no more
  };
  for (const Case& c : cases) {
    SleepMargin m;
    for (int i = 0; i < 400; ++i)
      m.observe(1'000'000, 1'000'000 + c.oversleep);
    EXPECT_NEAR(static_cast<double>(m.margin_ns()), static_cast<double>(c.expected), 100.0)
        << "oversleep " << c.oversleep;
  }
}

TEST(SleepMargin, RisesAtOnceAfterABadSleepAndFallsBackSlowly) {
  SleepMargin m;
  for (int i = 0; i < 400; ++i)
    m.observe(1'000'000, 1'100'000);
  const std::int64_t settled = m.margin_ns();
  m.observe(1'000'000, 1'600'000);
  const std::int64_t raised = m.margin_ns();
  EXPECT_GE(raised, 600'000) << "600 us late: the next wait plans for it";
  m.observe(1'000'000, 1'100'000);
  EXPECT_GT(m.margin_ns(), (settled + raised) / 2) << "one good sleep is not trusted";
}

TEST(Wait, NeverEndsBeforeTheDeadlineAndSleepsUntilShortlyBefore) {
  for (std::int64_t oversleep : {0LL, 80'000LL, 400'000LL}) {
    SCOPED_TRACE(oversleep);
    FakeOps ops;
    ops.oversleep = oversleep;
    SleepMargin margin;
    std::int64_t deadline = 0;
    for (int frame = 0; frame < 120; ++frame) {
      deadline += kPeriod;
      ops.now = deadline - kPeriod + 2'000'000;  // the frame's work took 2 ms
      wait_until(deadline, margin, ops);
      EXPECT_GE(ops.now, deadline);
      EXPECT_LT(ops.now, deadline + 2'000) << "spun to the deadline, not past it";
      if (frame >= 10) {
        // Learnt: the last sleep wakes before the deadline, and the spin is short.
        EXPECT_LE(ops.last_wake, deadline) << "frame " << frame;
        EXPECT_LE(deadline - ops.last_wake, SleepMargin::kMaxNs) << "frame " << frame;
      }
    }
  }
}

TEST(Wait, ALongFreezeKeepsTakingEventsAndDoesNotSpinThrough) {
  FakeOps ops;
  ops.oversleep = 60'000;
  SleepMargin margin;
  const std::int64_t deadline = 1'000'000'000;  // one frame a second, as after a touch
  wait_until(deadline, margin, ops);
  EXPECT_GE(ops.now, deadline);
  ASSERT_FALSE(ops.pumps.empty());
  std::int64_t previous = 0;
  for (std::int64_t p : ops.pumps) {
    EXPECT_LE(p - previous, kSleepSliceNs + 100'000);
    previous = p;
  }
  EXPECT_LE(deadline - ops.pumps.back(), SleepMargin::kMaxNs + kSleepSliceNs);
  // Nearly the whole second is slept; what is spun is the margin at most.
  EXPECT_LE(deadline - ops.last_wake, SleepMargin::kMaxNs);
}

TEST(Wait, ADeadlineAlreadyPassedReturnsWithoutSleeping) {
  FakeOps ops;
  ops.now = 5'000'000;
  SleepMargin margin;
  wait_until(4'000'000, margin, ops);
  EXPECT_EQ(ops.sleeps, 0);
  EXPECT_LT(ops.now, 5'010'000);
}

}  // namespace
