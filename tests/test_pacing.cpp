// Frame pacing on a fake clock.

#include <gtest/gtest.h>

#include <vector>

#include "engine/pacing.hpp"

namespace {

using engine::Pacer;
using engine::pacing_rate;

// A clock that records its sleeps; work between frames is added by the test.
class FakeClock final : public engine::Clock {
 public:
  std::int64_t now_ns() override { return now; }
  // Moves the clock forward to the deadline and never back; a deadline already passed is still
  // recorded in sleeps.
  void sleep_until(std::int64_t deadline) override {
    sleeps.push_back(deadline);
    if (deadline > now)
      now = deadline;
  }
  std::int64_t now = 1'000;
  std::vector<std::int64_t> sleeps;
};

TEST(Pacing, RateIsTheWholePartOfTheSpeedAtLeastOne) {
  EXPECT_EQ(pacing_rate(60), 60);
  EXPECT_EQ(pacing_rate(1.5), 1);
  EXPECT_EQ(pacing_rate(59.99), 59);
  EXPECT_EQ(pacing_rate(0.5), 1);
  EXPECT_EQ(pacing_rate(0), 1);
  EXPECT_EQ(pacing_rate(-5), 1);
}

// A period is 1,000,000,000 / 60 = 16,666,666.67 ns, so single periods must alternate between the
// two whole values. Dropping the fraction each time would end at 999,999,960, which the last check
// rejects.
TEST(Pacing, SixtyFramesTakeExactlyOneSecond) {
  FakeClock clock;
  Pacer pacer;
  const std::int64_t first = pacer.wait(clock, 60);
  std::int64_t start = first;
  for (int i = 0; i < 60; ++i) {
    clock.now += 3'000'000;  // the frame's work
    const std::int64_t next = pacer.wait(clock, 60);
    const std::int64_t period = next - start;
    EXPECT_TRUE(period == 16'666'666 || period == 16'666'667) << period;
    start = next;
  }
  EXPECT_EQ(start - first, 1'000'000'000);
}

TEST(Pacing, TheFailureSpeedRunsOneFrameASecond) {
  FakeClock clock;
  Pacer pacer;
  const std::int64_t a = pacer.wait(clock, 60);
  // The rate passed to a wait sets the period that ends with that wait, so the drop from 60 to 1
  // shows at once.
  const std::int64_t b = pacer.wait(clock, pacing_rate(1.5));
  EXPECT_EQ(b - a, 1'000'000'000);
}

TEST(Pacing, ALateFrameStartsAtOnceAndLaterFramesDoNotRush) {
  FakeClock clock;
  Pacer pacer;
  pacer.wait(clock, 60);
  clock.now += 50'000'000;  // a 50 ms hitch
  // Counted after the first wait, so a sleep made there does not matter.
  const std::size_t sleeps_before = clock.sleeps.size();
  const std::int64_t late = pacer.wait(clock, 60);
  EXPECT_EQ(clock.sleeps.size(), sleeps_before);  // no sleep: it was already late
  EXPECT_EQ(late, clock.now);
  // No work is added here. Three periods fit in the 50 ms hitch, and a pacer catching up on them
  // would return sooner than one full period.
  const std::int64_t next = pacer.wait(clock, 60);
  EXPECT_GE(next - late, 16'666'666);
}

}  // namespace
