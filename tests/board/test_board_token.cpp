// Tokens: signed and read back whole, refused when any byte or the secret differs; the daily
// seed the same for everyone on one day and one game data; the secret they are signed with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "board/crypto.hpp"
#include "board/secret.hpp"
#include "board/token.hpp"
#include "databases.hpp"
#include "runs/base64url.hpp"

namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef";

// A daily token with the largest seed allowed. Each call takes a new id, so two samples are not
// equal, and a test must compare against the one it signed.
board::Token sample() {
  board::Token t;
  t.day = "2027-01-03";
  t.data = 0x3b2f0c6a9d1e4f57;
  t.seed = board::kSeedMask;
  t.issued_ms = 1798934400123;
  t.id = board::new_token_id();
  return t;
}

TEST(Token, ReadsBackWhatWasSigned) {
  // The empty day is a token for a run that is not a daily one; it has to survive the trip as an
  // empty field.
  for (const std::string day : {"2027-01-03", ""}) {
    board::Token t = sample();
    t.day = day;
    board::Token back;
    std::string error;
    ASSERT_TRUE(board::read_token(board::sign_token(t, kSecret), kSecret, back, error)) << error;
    EXPECT_EQ(back.day, t.day);
    EXPECT_EQ(back.data, t.data);
    EXPECT_EQ(back.seed, t.seed);
    EXPECT_EQ(back.issued_ms, t.issued_ms);
    EXPECT_EQ(back.id, t.id);
  }
}

TEST(Token, AnyChangeOrAnotherSecretIsABadToken) {
  const std::string good = board::sign_token(sample(), kSecret);
  std::string payload;
  // A token is payload, dot, signature, with the payload in base64url, so it can be opened and
  // edited without the secret.
  ASSERT_TRUE(runs::from_base64url(good.substr(0, good.find('.')), payload));
  std::string edited = payload;
  // The seed's first digit goes from 9 to 8. The number stays below kSeedMask, so its range gives
  // no ground to refuse it and the signature must.
  edited[edited.find("|9007") + 1] = '8';  // another seed, the same signature
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"another secret", board::sign_token(sample(), kSecret + "x")},
      {"an edited seed", runs::base64url(edited) + good.substr(good.find('.'))},
      {"a cut signature", good.substr(0, good.size() - 2)},
      {"no signature", good.substr(0, good.find('.'))},
      {"not base64url", good + "="},
      {"empty", ""},
  };
  for (const auto& [what, text] : cases) {
    board::Token t;
    std::string error;
    EXPECT_FALSE(board::read_token(text, kSecret, t, error)) << what;
    // One message for all the cases, so the answer does not tell which check failed.
    EXPECT_EQ(error, "bad token") << what;
  }
}

TEST(Token, TheDailySeedIsOneADayAndGameData) {
  const std::uint64_t a = board::daily_seed("2027-01-03", 1);
  EXPECT_EQ(a, board::daily_seed("2027-01-03", 1));
  EXPECT_NE(a, board::daily_seed("2027-01-04", 1));
  EXPECT_NE(a, board::daily_seed("2027-01-03", 2));
  EXPECT_LE(a, board::kSeedMask);
  // 1798934400000 is midnight UTC at the start of 2027-01-03, so a millisecond less still belongs
  // to the day before.
  EXPECT_EQ(board::day_of(1798934400000 - 1), "2027-01-02");
  EXPECT_EQ(board::day_of(1798934400000), "2027-01-03");
  // The first has the right shape but is no date in the calendar; the others break the shape
  // itself.
  for (const char* bad : {"2027-02-30", "2027-1-03", "27-01-03x", "abcd-ef-gh", ""})
    EXPECT_FALSE(board::valid_day(bad)) << bad;
}

TEST(Base64url, RoundTripsEveryLengthAndRefusesLooseBits) {
  std::string bytes;
  // A byte is added after each pass, so lengths 0 to 7 are tried, which covers each remainder of a
  // division by 3, where the encoding ends differently.
  for (int n = 0; n < 8; ++n, bytes += static_cast<char>(0xf0 + n)) {
    std::string back;
    ASSERT_TRUE(runs::from_base64url(runs::base64url(bytes), back)) << n;
    EXPECT_EQ(back, bytes);
  }
  std::string out;
  EXPECT_FALSE(runs::from_base64url("A", out));   // six bits: no byte
  // Two characters carry 12 bits, a byte and four over. "AB" ends in 0001 and is refused, "AA" in
  // 0000 and is taken, so a byte string has a single spelling.
  EXPECT_FALSE(runs::from_base64url("AB", out));  // loose bits not zero
  EXPECT_TRUE(runs::from_base64url("AA", out));
}

}  // namespace

namespace {

TEST(Secret, MadeAtRandomIntoAFileOnlyItsOwnerReadsAndReadBackTheSame) {
  const std::string dir = board_test::temp_dir() + "/secret";
  const std::string file = dir + "/board-secret";
  std::string first, again, other, error;
  ASSERT_TRUE(board::secret_from_file(file, first, error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Read and write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The file exists by now, so the second call must read it and not make a new secret.
  ASSERT_TRUE(board::secret_from_file(file, again, error)) << error;
  EXPECT_EQ(again, first);
  ASSERT_TRUE(board::secret_from_file(dir + "/another", other, error)) << error;
  EXPECT_NE(other, first);
  EXPECT_GE(first.size(), 32u);

  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is read. It has 9 characters, and its wording is what the error is searched for.
  std::ofstream(dir + "/short") << "too short\n";
  EXPECT_FALSE(board::secret_from_file(dir + "/short", other, error));
  EXPECT_EQ(error.find("too short"), std::string::npos);  // what it holds is never told
}

}  // namespace
