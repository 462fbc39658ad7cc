// Reals as the game compares, tests and prints them; the random sequence.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/api.hpp"
#include "engine/random.hpp"
#include "engine/real.hpp"

namespace {

using namespace engine;

TEST(Reals, ComparisonsUseTheToleranceOnBothSides) {
  struct Case {
    double a, b;
    bool eq, gt, lt;
  };
  const Case cases[] = {
      {0, 0, true, false, false},
      {1e-10, 0, true, false, false},    // exactly the tolerance: still equal
      {2.3e-15, 0, true, false, false},  // focus residue: not above 0
      {1.0000001e-10, 0, false, true, false},
      {-1e-10, 0, true, false, false},
      {-2e-10, 0, false, false, true},
      {2 + 5e-11, 2, true, false, false},
      {3, 2, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(real_eq(c.a, c.b), c.eq);
    EXPECT_EQ(real_gt(c.a, c.b), c.gt);
    EXPECT_EQ(real_lt(c.a, c.b), c.lt);
  }
}

TEST(Reals, TruthIsAboveOneHalf) {
  EXPECT_FALSE(is_true(0.5));
  EXPECT_TRUE(is_true(0.5000001));
  EXPECT_FALSE(is_true(-1));
  EXPECT_TRUE(is_true(1));
}

TEST(Reals, TextFormIsWholeOrTwoDecimals) {
  double sixty_steps = 0;
  for (int i = 0; i < 60; ++i)
    sixty_steps += 0.0166666666666667;
  double hour = 0;
  for (int i = 0; i < 3600; ++i)
    hour += 0.0166666666666667;
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.0166666666666667, "0.02"},
      {sixty_steps, "1.00"},  // 1.0000000000000027 is not whole
      {hour, "60.00"},
      {42, "42"},
      {-3, "-3"},
      {2.5, "2.50"},
      {0.005, "0.01"},
      {1e20, "100000000000000000000.00"},  // too large for %lld: printed as a fraction would be
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ctx::string(c.v), c.text) << c.v;
}

TEST(Reals, SixtyTimerStepsGiveTheFigureTheHudShows) {
  double t = 0;
  for (int i = 0; i < 60; ++i)
    t += 0.0166666666666667;
  EXPECT_EQ(t, 1.0000000000000027);
}

TEST(Reals, LerpAndClampInDouble) {
  EXPECT_EQ(lerp(1, 0.75, 0.2), 0.95);
  EXPECT_EQ(clamp(-2, 0, 640), 0);
  EXPECT_EQ(clamp(641, 0, 640), 640);
  EXPECT_EQ(clamp(640, 0, 640), 640);
}

TEST(Random, SameSeedSameSequenceAndValuesStayBelowN) {
  Random a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const double va = a.next_real(640);
    EXPECT_EQ(va, b.next_real(640));
    differs |= va != c.next_real(640);
    EXPECT_GE(va, 0);
    EXPECT_LT(va, 640);
  }
  EXPECT_TRUE(differs);
  // The largest unit value times n never rounds up to n.
  EXPECT_LT((0x1.0p53 - 1) * 0x1.0p-53 * 360.0, 360.0);
  EXPECT_LT((0x1.0p53 - 1) * 0x1.0p-53 * 641.0, 641.0);
}

TEST(Random, SequenceIsFixedBitForBit) {
  // Pinned so that a change of generator (which would break recorded runs) shows up here.
  Random r(1);
  EXPECT_EQ(r.next_u64(), 0xB3F2AF6D0FC710C5ull);
}

}  // namespace
