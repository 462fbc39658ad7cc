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
  void sleep_until_ns(std::int64_t deadline) override {
    ++sleeps;
    now = std::max(now, deadline) + oversleep;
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

TEST(SleepMargin, FollowsTheOversleepsThatMatterNotTheWorst) {
  SleepMargin m;
  const auto sleeps = [&m](int n, std::int64_t over) {
    for (int i = 0; i < n; ++i)
      m.observe(1'000'000, 1'000'000 + over);
  };
  sleeps(400, 100'000);
  const std::int64_t settled = m.margin_ns();
  EXPECT_NEAR(static_cast<double>(settled), 125'000.0, 100.0);
  // Two sleeps a millisecond and a half late among 64: a late frame now and then, not a spin of
  // 600 us in every frame.
  sleeps(1, 1'600'000);
  sleeps(30, 100'000);
  sleeps(1, 1'600'000);
  EXPECT_EQ(m.margin_ns(), settled);
  // More than one in twenty late: the margin covers them, up to the fixed budget.
  sleeps(6, 1'600'000);
  EXPECT_EQ(m.margin_ns(), SleepMargin::kMaxNs);
  // Once they are gone from the window the margin is back where it was.
  sleeps(SleepMargin::kWindow, 100'000);
  EXPECT_EQ(m.margin_ns(), settled);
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
