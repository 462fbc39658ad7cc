// Recordings through the real executable: they check themselves on replay, a cut one is refused,
// and a run stopped by a signal or a closed pipe still leaves a whole one (and nothing half
// written under any asked name).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "record/trace.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using sim::read_file;
using sim::run_driftmark;
using sim::RunResult;
using sim::temp_path;
using sim::write_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    v.push_back(text.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return v;
}

std::string replace_line(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from + "\n");
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

// The check lines of a recording, as frame -> hash.
std::vector<std::pair<std::uint64_t, std::string>> checks_of(const std::string& recording) {
  std::vector<std::pair<std::uint64_t, std::string>> v;
  const std::regex check("# check ([0-9]+) ([0-9a-f]{16})");
  for (const std::string& line : lines_of(recording)) {
    std::smatch m;
    if (std::regex_match(line, m, check))
      v.emplace_back(std::stoull(m[1]), m[2]);
  }
  return v;
}

class Recordings : public testing::Test {
 protected:
  void SetUp() override {
    write_file(keys_, "5 down D\n20 down W\n40 down Space\n41 tap R\n70 up Space\n130 up W\n");
    played_ = run_driftmark("--headless --frames 250 --input " + keys_.string() + " --record " +
                            rec_.string() + " --trace -");
    ASSERT_EQ(played_.status, 0) << played_.err;
    recording_ = read_file(rec_);
  }
  void TearDown() override {
    for (const fs::path& p : {keys_, rec_, altered_})
      fs::remove(p);
  }

  fs::path keys_ = temp_path("keys"), rec_ = temp_path("rec"), altered_ = temp_path("altered");
  RunResult played_;
  std::string recording_;
};

TEST_F(Recordings, HoldACheckEverySixtyFramesAndAtTheEnd) {
  const auto checks = checks_of(recording_);
  const std::vector<std::string> trace = lines_of(played_.out);
  ASSERT_EQ(trace.size(), 250u);
  std::vector<std::uint64_t> frames;
  for (const auto& [frame, hash] : checks) {
    frames.push_back(frame);
    // FNV-1a 64 of the frame's trace line, newline left out.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(app::fnv1a64(trace[frame - 1])));
    EXPECT_EQ(hash, hex) << frame;
  }
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{60, 120, 180, 240, 250}));
  EXPECT_EQ(lines_of(recording_).back(), "# recorded 250 frames");
}

TEST_F(Recordings, AReplayThatDiffersStopsAtTheFirstCheckAfterTheDifference) {
  struct Case {
    const char* what;
    std::string recording;
  };
  const Case cases[] = {
      {"another key", replace_line(recording_, "20 down W", "20 down S")},
      {"a key let go later", replace_line(recording_, "70 up Space", "100 up Space")},
      {"an event left out", replace_line(recording_, "41 tap R", "")},
      {"another seed", "seed 1" + recording_.substr(recording_.find('\n'))},
  };
  for (const Case& c : cases) {
    write_file(altered_, c.recording);
    const RunResult r =
        run_driftmark("--headless --frames 400 --replay " + altered_.string() + " --trace -");
    // The trace runs up to the frame that is reported, and differs first in the check's stretch.
    const std::vector<std::string> replayed = lines_of(r.out), played = lines_of(played_.out);
    std::size_t first = 0;
    while (first < replayed.size() && first < played.size() && replayed[first] == played[first])
      ++first;
    ASSERT_LT(first, replayed.size()) << c.what;
    const std::uint64_t frame = first + 1;
    const std::uint64_t expected = std::min<std::uint64_t>((frame + 59) / 60 * 60, 250);
    EXPECT_EQ(r.status, 3) << c.what;
    EXPECT_EQ(r.err, "driftmark: replay differs from the recording at frame " +
                         std::to_string(expected) + "\n")
        << c.what;
    EXPECT_EQ(replayed.size(), expected) << c.what;
  }
}

TEST_F(Recordings, ReplayTheSameWithOrWithoutTheirChecks) {
  const RunResult same =
      run_driftmark("--headless --frames 250 --replay " + rec_.string() + " --trace -");
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, played_.out);
  // A recording from before check lines existed.
  std::string old;
  for (const std::string& line : lines_of(recording_))
    old += line.rfind("# check ", 0) == 0 ? "" : line + "\n";
  write_file(altered_, old);
  const RunResult r =
      run_driftmark("--headless --frames 250 --replay " + altered_.string() + " --trace -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, played_.out);
}

TEST_F(Recordings, ACutRecordingIsRefused) {
  const std::size_t seed_end = recording_.find('\n');
  const std::size_t closing = recording_.rfind("# recorded");
  for (const std::size_t cut : {std::size_t{0}, seed_end - 2, seed_end + 1, recording_.size() / 2,
                                closing, closing + 12, recording_.size() - 8}) {
    write_file(altered_, recording_.substr(0, cut));
    const RunResult r = run_driftmark("--headless --frames 10 --replay " + altered_.string());
    EXPECT_EQ(r.status, 2) << cut;
    EXPECT_NE(r.err.find("not a whole recording"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // As an input script, the same text plays: only a replay insists on a whole recording.
  EXPECT_EQ(run_driftmark("--headless --frames 10 --input " + altered_.string()).status, 0);
}

// A replay ends where its recording ended, whatever --frames asks for beyond it: without that, a
// headless replay of a recording made with --frames never stops, and its trace fills the disk.
TEST_F(Recordings, AReplayEndsWhereItsRecordingEnded) {
  struct Case {
    std::string frames;
    std::size_t lines;
  };
  const Case cases[] = {{"", 250},
                        {"--frames 100", 100},
                        {"--frames 250", 250},
                        {"--frames 251", 250},
                        {"--frames 18446744073709551615", 250}};
  const std::vector<std::string> played = lines_of(played_.out);
  for (const Case& c : cases) {
    const RunResult r =
        run_driftmark("--headless " + c.frames + " --replay " + rec_.string() + " --trace -");
    EXPECT_EQ(r.status, 0) << c.frames << ": " << r.err;
    EXPECT_EQ(lines_of(r.out),
              std::vector<std::string>(played.begin(),
                                       played.begin() + static_cast<std::ptrdiff_t>(c.lines)))
        << c.frames;
  }
  // One whose game ends before the recording did went another way.
  write_file(altered_, replace_line(recording_, "130 up W", "130 up W\n140 tap Escape"));
  const RunResult r = run_driftmark("--headless --replay " + altered_.string());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "driftmark: replay differs from the recording at frame 140\n");
}

// A check line that is not exactly as the recorder writes it, or of a frame the recording does
// not have, is refused with its line number: skipped, it would let a replay that differs pass.
TEST_F(Recordings, AMalformedCheckLineIsRefusedWithItsLineNumber) {
  const auto checks = checks_of(recording_);
  ASSERT_GE(checks.size(), 2u);
  const std::string hash = checks[0].second, next = checks[1].second;
  const std::string check60 = "# check 60 " + hash, check120 = "# check 120 " + next;
  std::string upper = hash;
  for (char& ch : upper)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"upper-case hexadecimal", check60, "# check 60 " + upper},
      {"15 digits", check60, "# check 60 " + hash.substr(1)},
      {"17 digits", check60, "# check 60 0" + hash},
      {"not hexadecimal", check60, "# check 60 " + hash.substr(1) + "g"},
      {"frame 0", check60, "# check 0 " + hash},
      {"a frame past 64 bits", check60, "# check 18446744073709551676 " + hash},
      {"a signed frame", check60, "# check +60 " + hash},
      {"no hash", check60, "# check 60"},
      {"a word more", check60, check60 + " 1"},
      {"a capital", check60, "# Check 60 " + hash},
      {"past the last frame", check60, "# check 251 " + hash},
      {"not after the check before", check120, "# check 60 " + next},
      {"before the check before", check120, "# check 59 " + next},
  };
  const std::vector<std::string> lines = lines_of(recording_);
  for (const Case& c : cases) {
    const auto at = std::find(lines.begin(), lines.end(), c.from);
    ASSERT_NE(at, lines.end()) << c.from;
    const std::string line = "line " + std::to_string(at - lines.begin() + 1) + ": ";
    write_file(altered_, replace_line(recording_, c.from, c.to));
    const RunResult r = run_driftmark("--headless --frames 250 --replay " + altered_.string());
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err.rfind("driftmark: " + altered_.string() + ": " + line, 0), 0u)
        << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // As an input script it is a comment.
    EXPECT_EQ(run_driftmark("--headless --frames 10 --input " + altered_.string()).status, 0)
        << c.what;
  }
}

// Started with standard output closed, the game must not take its number for the recording (the
// next file it opens), or the trace goes into the recording. On Linux standard output is then the
// null device; Windows has no standard output to write the trace to, and says so.
TEST(Recording, WithStandardOutputClosedHoldsOnlyTheRecording) {
  const fs::path rec = temp_path("closed-out");
  const RunResult r =
      run_driftmark("--headless --frames 30 --seed 4 --trace - --record " + rec.string() + " >&-");
#if defined(_WIN32)
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.rfind("driftmark: standard output: write failed", 0), 0u) << r.err;
#else
  EXPECT_EQ(r.status, 0) << r.err;
#endif
  const std::string text = read_file(rec);
  EXPECT_EQ(text.rfind("seed 4\n", 0), 0u) << text.substr(0, 200);
  EXPECT_EQ(text.find('{'), std::string::npos);
  fs::remove(rec);
}

#if !defined(_WIN32)

// The executable as a child of this test, standard output into a pipe, standard error into a file.
struct Child {
  pid_t pid = -1;
  int out = -1;  // the read end of standard output
};

Child spawn(const std::vector<std::string>& args, const fs::path& err) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{DRIFTMARK_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, DRIFTMARK_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fds[0];
  return c;
}

// The child's exit status once it ends, within 20 s: -1 when a signal ended it, -2 when it had
// not ended by then (it is killed).
int exit_status(pid_t pid) {
  int st = 0;
  for (int ms = 0; ms < 20000; ms += 5) {
    if (waitpid(pid, &st, WNOHANG) == pid)
      return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    usleep(5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -2;
}

// A whole recording of N frames: its seed line first, its closing line last, and a check of
// its last frame.
std::uint64_t recorded_frames(const std::string& recording) {
  const std::vector<std::string> lines = lines_of(recording);
  std::smatch m;
  const std::regex closing("# recorded ([0-9]+) frames");
  if (lines.empty() || lines.front().rfind("seed ", 0) != 0 ||
      !std::regex_match(lines.back(), m, closing))
    return 0;
  const std::uint64_t n = std::stoull(m[1]);
  const auto checks = checks_of(recording);
  return !checks.empty() && checks.back().first == n ? n : 0;
}

bool any_part_file(const fs::path& dir, const std::string& prefix) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.find(".part-") != std::string::npos)
      return true;
  }
  return false;
}

TEST(Recording, ASignalEndsTheGameAsEscapeDoesAndTheRecordingIsWritten) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const fs::path rec = temp_path("signal-rec"), err = temp_path("signal-err");
    Child c = spawn({"--headless", "--frames", "100000000", "--record", rec.string()}, err);
    // The recording is open (under its temporary name only) once the game is ready to run:
    // looked for for 20 s at most, and for no longer than the game runs.
    bool open = false;
    int st = 0;
    for (int ms = 0; ms < 20000 && !open; ms += 1) {
      open = any_part_file(rec.parent_path(), rec.filename().string());
      if (!open && waitpid(c.pid, &st, WNOHANG) == c.pid)
        break;
      usleep(1000);
    }
    if (!open) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &st, 0);
      close(c.out);
    }
    ASSERT_TRUE(open) << "the game opened no recording within 20 s, or ended first: "
                      << read_file(err);
    EXPECT_FALSE(fs::exists(rec));
    kill(c.pid, sig);
    EXPECT_EQ(exit_status(c.pid), 0) << sig << read_file(err);
    close(c.out);
    const std::string recording = read_file(rec);
    const std::uint64_t frames = recorded_frames(recording);
    EXPECT_GT(frames, 0u) << sig << recording.substr(0, 300);
    EXPECT_FALSE(any_part_file(rec.parent_path(), rec.filename().string()));
    // It replays, checks and all.
    const RunResult replay = run_driftmark("--headless --frames " + std::to_string(frames) +
                                           " --replay " + rec.string());
    EXPECT_EQ(replay.status, 0) << replay.err;
    fs::remove(rec);
    fs::remove(err);
  }
}

TEST(Recording, AClosedPipeStopsTheTraceAndTheRecordingIsStillWritten) {
  const fs::path rec = temp_path("pipe-rec"), err = temp_path("pipe-err");
  Child c =
      spawn({"--headless", "--frames", "100000000", "--trace", "-", "--record", rec.string()}, err);
  char byte;
  EXPECT_EQ(read(c.out, &byte, 1), 1);
  close(c.out);
  EXPECT_EQ(exit_status(c.pid), 2);
  EXPECT_EQ(read_file(err), "driftmark: standard output: write failed (Broken pipe)\n");
  // The game stopped at the first block it could not write: a few pipe-fulls of trace lines.
  const std::uint64_t frames = recorded_frames(read_file(rec));
  EXPECT_GT(frames, 0u);
  EXPECT_LT(frames, 2000u);
  fs::remove(rec);
  fs::remove(err);
}

#endif

}  // namespace
