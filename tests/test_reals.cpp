// Reals as the game compares, tests and prints them; the random sequence.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/api.hpp"
#include "engine/random.hpp"
#include "engine/real.hpp"
#include "record/trace.hpp"
#include "sim/harness.hpp"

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

std::string trace_number(double v) {
  std::string out;
  app::append_number(out, v);
  return out;
}

// As the web's build writes it (double-conversion's digits).
std::string portable_number(double v) {
  std::string out;
  app::append_number_portable(out, v);
  return out;
}

// The trace's numbers are the same bytes on every platform: the shortest decimal that reads
// back as the same double, plain or with an exponent, whichever is shorter.
TEST(Reals, TheTracePrintsTheShortestDecimalThatReadsBack) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {100000, "100000"},
      {-3, "-3"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0000000000000027, "1.0000000000000027"},
      {0.0166666666666667, "0.0166666666666667"},
      {0.001, "0.001"},       // as long as 1e-03: plain wins the tie
      {0.0001, "1e-04"},      // shorter than 0.0001
      {0.00012, "0.00012"},   // as long as 1.2e-04
      {0.000012, "1.2e-05"},  // shorter than 0.000012
      {100000000000000.5, "100000000000000.5"},
      {1e15, "1e+15"},  // whole, but past the integers printed as such
      {1.5e20, "1.5e+20"},
      {123456789012345680.0, "123456789012345680"},
      {1365692918992869888.0, "1365692918992869888"},  // exact digits, not ...870000
      {5e-324, "5e-324"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace_number(c.v), c.text) << c.text;
    EXPECT_EQ(portable_number(c.v), c.text) << c.text;
  }
}

// What the trace writes reads back as the same double, bit for bit; what it never writes is
// refused.
TEST(Reals, TraceNumbersReadBackAsTheSameDouble) {
  Random bits(13);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t u = bits.next_u64();
    double v;
    std::memcpy(&v, &u, sizeof v);
    if (!std::isfinite(v) || v == 0)
      continue;  // null, and "0" for -0
    double back = 0;
    ASSERT_TRUE(app::read_number(trace_number(v), back)) << trace_number(v);
    std::uint64_t w;
    std::memcpy(&w, &back, sizeof w);
    ASSERT_EQ(w, u) << trace_number(v);
  }
  for (const char* text : {"0", "-2.5", "1e-04", "1.5e+20", ".5", "5.", "1E3"}) {
    double v = 0;
    EXPECT_TRUE(app::read_number(text, v)) << text;
  }
  for (const char* text : {"", "+1", " 1", "1 ", "1x", "0x10", "nan", "inf", "-", "1e", "null"}) {
    double v = 0;
    EXPECT_FALSE(app::read_number(text, v)) << text;
  }
}

#if defined(__cpp_lib_to_chars)
// Where the C++ library has floating-point to_chars (the format the trace has always had), the
// trace writes its bytes, and the web's build, which has none, writes the same from
// double-conversion's digits: over doubles of every exponent, the sums the game's timers make,
// whole numbers and floats.
TEST(Reals, TheTracePrintsWhatFloatingPointToCharsPrints) {
  const auto expected = [](double v) {
    char buf[64];
    const bool whole = v == std::trunc(v) && std::fabs(v) < 1e15;
    const auto end = whole ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr
                           : std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
  };
  Random bits(11);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t u = bits.next_u64();
    double v;
    std::memcpy(&v, &u, sizeof v);
    if (std::isfinite(v)) {
      ASSERT_EQ(trace_number(v), expected(v)) << u;
      ASSERT_EQ(portable_number(v), expected(v)) << u;
    }
  }
  double t = 0;
  for (int i = 0; i < 100000; ++i) {
    t += 0.0166666666666667;
    for (const double v : {t, t / 7}) {
      ASSERT_EQ(trace_number(v), expected(v)) << i;
      ASSERT_EQ(portable_number(v), expected(v)) << i;
    }
  }
  // Whole numbers of every length and either sign, at each power of ten and beside it.
  for (double p = 1; p <= 1e17; p *= 10) {
    for (const double v : {p - 1, p, p + 1, p * 3 + 0.5, -p, -(p - 1), -(p * 7)}) {
      ASSERT_EQ(trace_number(v), expected(v)) << v;
      ASSERT_EQ(portable_number(v), expected(v)) << v;
    }
  }
  // Floats, as positions and speeds are kept, made doubles: mostly 17 digits, the point
  // anywhere in them.
  for (int i = 0; i < 100000; ++i) {
    const float f = static_cast<float>(bits.next_real(2000.0) - 1000.0) *
                    static_cast<float>(i % 3 == 0   ? 1e-3
                                       : i % 3 == 1 ? 1
                                                    : 1e4);
    const double v = f;
    ASSERT_EQ(trace_number(v), expected(v)) << i;
    ASSERT_EQ(portable_number(v), expected(v)) << i;
  }
}
#endif

// The names in a trace line (objects' and their variables') are JSON strings whatever they hold:
// a quote, a backslash or a control character anywhere, in names of every length; the line reads
// back with the same names and numbers.
TEST(Trace, NamesOfEveryLengthAndCharacterAreWrittenAsJsonStrings) {
  const std::vector<std::string> names = {
      "",
      "a",
      "q\"",
      "back\\slash",
      "tab\there",
      "seven77",
      "eight888",
      "\"ight888",
      "eight88\"",
      "nine99999",
      "nine9999\\",
      "ni\"e99999",  // 9 to 16 characters, the quote in the first eight
      "\\ifteen_chars15",
      "sixteen_chars_16",
      "sixteen_chars_1\x1f",
      "seventeen_chars_1",
      "seventeen_chars_\n",
      std::string("zero\0byte", 9),
      "\x7f and \xc3\xa9 and spaces",  // not escaped: DEL, UTF-8, spaces
      "a longer name with a quote at \" the middle of its third word block",
  };
  engine::GameData data;
  engine::ObjectTable table(names.size());
  std::vector<engine::PlacedInstance> placed;
  for (std::size_t o = 0; o < names.size(); ++o) {
    data.objects.push_back({names[o], -1, true});
    table[o].name = names[o];
    // A variable named as the object, and one named as the next object.
    table[o].vars = {{names[o], +[](const engine::Instance& i) -> double { return i.x + 0.5; }},
                     {names[(o + 1) % names.size()],
                      +[](const engine::Instance& i) -> double { return i.y / 4; }}};
    placed.push_back({static_cast<int>(o), static_cast<double>(o), 7, 1, 1});
  }
  data.rooms.push_back(sim::bare_room(100, 100, placed));
  sim::Harness h(std::move(data), std::move(table));
  std::string line;
  app::append_trace_line(line, h.engine());
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  const nlohmann::json j = nlohmann::json::parse(line);
  const auto& instances = j.at("instances");
  ASSERT_EQ(instances.size(), names.size());
  for (std::size_t o = 0; o < names.size(); ++o) {
    SCOPED_TRACE(o);
    const auto& i = instances[o];
    EXPECT_EQ(i.at("object").get<std::string>(), names[o]);
    EXPECT_EQ(i.at("x").get<double>(), static_cast<double>(o));
    const auto& vars = i.at("vars");
    EXPECT_EQ(vars.at(names[o]).get<double>(), static_cast<double>(o) + 0.5);
    if (names[(o + 1) % names.size()] != names[o]) {
      EXPECT_EQ(vars.at(names[(o + 1) % names.size()]).get<double>(), 1.75);
    }
  }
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
