// Outside text in messages: printable, on one line, and short.

#include <gtest/gtest.h>

#include <string>

#include "app/options.hpp"
#include "content/message.hpp"

namespace {

using content::printable;

TEST(Messages, OutsideTextIsPrintableAndShort) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  const Case cases[] = {
      {"spr_player", 60, "spr_player"},
      {"two\nlines\r\tand a tab", 60, "two\\nlines\\r\\tand a tab"},
      {"\x1b[31mred\x1b[0m", 60, "\\x1B[31mred\\x1B[0m"},  // a terminal escape, defused
      {std::string("nul\0byte", 8), 60, "nul\\x00byte"},
      {"back\\slash\x7f", 60, "back\\\\slash\\x7F"},
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xae", 60,
       "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xae"},
      {"\xc2\x9b"
       "2J",
       60, "\\xC2\\x9B2J"},  // the C1 control CSI in UTF-8
      {"\xc3(\xe2\x82 \xc0\xaf \xed\xa0\x80", 60, "\\xC3(\\xE2\\x82 \\xC0\\xAF \\xED\\xA0\\x80"},
      {"abcdefghij", 4, "abcd..."},
      {"abcd", 4, "abcd"},
      {"\n\n\n\n\n", 3, "\\n\\n\\n..."},  // an escape counts as one character, never cut
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},  // nor is a character cut
      {"", 60, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(printable(c.in, c.limit), c.out) << c.in;
  const std::string huge(50u << 20, 'k');
  EXPECT_EQ(content::quote(huge), "'" + std::string(content::kShownToken, 'k') + "...'");
}

// A path's backslashes are Windows' folder separators and shown as such there; elsewhere a
// backslash is escaped like any other. Its other bytes are made printable on both.
TEST(Messages, PathsShowTheirBackslashesOnlyOnWindows) {
#if defined(_WIN32)
  const std::string shown = "C:\\Games\\data\\game.json\\n";
#else
  const std::string shown = "C:\\\\Games\\\\data\\\\game.json\\n";
#endif
  EXPECT_EQ(content::shown_path("C:\\Games\\data\\game.json\n"), shown);
  EXPECT_EQ(content::shown_path(std::string(300, 'p')),
            std::string(content::kShownPath, 'p') + "...");
}

TEST(Messages, WholeNumbersAreDigitsOnlyAndInRange) {
  constexpr std::uint64_t kMax = app::kMaxWhole;
  struct Case {
    const char* text;
    std::uint64_t min, max;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"1", 1, kMax, 1},
      {"0", 0, kMax, 0},
      {"0", 1, kMax, std::nullopt},
      {"007", 0, 100, 7},
      {"18446744073709551615", 0, kMax, kMax},
      {"18446744073709551616", 0, kMax, std::nullopt},
      {"99999999999999999999", 1, kMax, std::nullopt},
      {"101", 0, 100, std::nullopt},
      {"-1", 0, kMax, std::nullopt},
      {"+1", 0, kMax, std::nullopt},
      {" 1", 0, kMax, std::nullopt},
      {"1 ", 0, kMax, std::nullopt},
      {"1e3", 0, kMax, std::nullopt},
      {"1.0", 0, kMax, std::nullopt},
      {"0x10", 0, kMax, std::nullopt},
      {"", 0, kMax, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::parse_whole_number(c.text, c.min, c.max), c.value) << c.text;
}

}  // namespace
