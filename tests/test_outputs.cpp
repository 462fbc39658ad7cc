// What the game writes (--trace, --record, --screenshot) through the real executable, by class:
// the names it is given, outputs written in place, outputs refused at start, its temporary
// files, and stop signals while a write waits. And where the game finds itself without /proc.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/files.hpp"
#include "app/process.hpp"
#include "run_game.hpp"
#include "sim/files.hpp"
#include "skip_outside_ci.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// The three outputs, each with a run that gives the same bytes every time.
struct Output {
  const char* option;
  const char* run;
};
const Output kOutputs[] = {
    {"--trace", "--headless --frames 20 --seed 3"},
    {"--record", "--headless --frames 70 --seed 3"},
    {"--screenshot", "--headless --frames 20 --seed 3"},
};

// What an output holds when written to a plain new file.
std::string reference(const Output& o) {
  const fs::path p = temp_path(std::string("reference") + o.option);
  const RunResult r = run_driftmark(std::string(o.run) + " " + o.option + " " + p.string());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string bytes = read_file(p);
  fs::remove(p);
  return bytes;
}

// Names in `dir` that hold ".part-": temporary files left behind.
std::vector<std::string> part_files(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".part-") != std::string::npos)
      v.push_back(name);
  }
  return v;
}

// A folder of the test's own in the temporary directory.
struct Folder {
  explicit Folder(const std::string& name) : dir(temp_path(name)) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// ---------------------------------------------------------------------------------------------
// Inputs

// An input is read whole up to its cap and refused past it, whatever size the system said it
// had: room is made for the size measured, and more as the file turns out longer.
TEST(InputFiles, ReadWholeUpToTheCapAndRefusedPastIt) {
  constexpr std::uintmax_t cap = 1u << 20;
  const fs::path p = temp_path("input");
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097},
                                 std::size_t{cap}, std::size_t{cap + 1}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; i += 1000)
      bytes[i] = static_cast<char>('a' + i % 26);
    write_file(p, bytes);
    std::string text = "left over", error;
    const bool read = app::read_input_file(p.string(), cap, text, error);
    if (size <= cap) {
      EXPECT_TRUE(read) << error;
      EXPECT_TRUE(text == bytes);
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
    }
  }
  fs::remove(p);
#if defined(__linux__)
  // The system's own files say they hold nothing and hold more than a page.
  if (fs::exists("/proc/self/maps")) {
    std::string text, error;
    ASSERT_TRUE(app::read_input_file("/proc/self/environ", cap, text, error)) << error;
    EXPECT_TRUE(text == read_file("/proc/self/environ"));
    EXPECT_TRUE(app::read_input_file("/proc/self/maps", cap, text, error)) << error;
    EXPECT_GT(text.size(), 4096u);
    EXPECT_EQ(text.back(), '\n');
  }
#endif
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(OutputNames, AnEmptyNameIsRefusedBeforeAnythingRuns) {
  for (const char* option : {"--trace", "--record", "--screenshot", "--replay", "--input", "--data",
                             "--best", "--settings"}) {
    const RunResult r =
        run_driftmark(std::string("--headless --frames 5 --seed 1 ") + option + " ''");
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_EQ(r.err, std::string("driftmark: ") + option + ": a file name, not '' (see --help)\n");
    EXPECT_EQ(r.out, "") << option;
  }
}

#if !defined(_WIN32)
// Windows keeps a whole path under 260 characters unless long paths are turned on.
TEST(OutputNames, ANameOf255BytesIsWrittenAndItsTemporaryNameFits) {
  Folder folder("long-names");
  for (const Output& o : kOutputs) {
    // Two-byte characters, so a cut name would have to end on a character's boundary.
    std::string name(1, 'x');
    while (name.size() < 255)
      name += "\xc3\xa9";
    const fs::path p = folder.dir / name;
    ASSERT_EQ(p.filename().string().size(), 255u);
    const RunResult r =
        run_driftmark(std::string(o.run) + " " + o.option + " '" + p.string() + "'");
    EXPECT_EQ(r.status, 0) << o.option << ": " << r.err;
    EXPECT_EQ(read_file(p), reference(o)) << o.option;
    EXPECT_EQ(part_files(folder.dir), std::vector<std::string>{}) << o.option;
    fs::remove(p);
  }
}

TEST(OutputNames, AReplacedFileKeepsItsPermissions) {
  Folder folder("modes");
  for (const Output& o : kOutputs) {
    for (const mode_t mode : {0600, 0640, 0604, 0444, 0755}) {
      const fs::path p = folder.dir / "out";
      write_file(p, "old");
      ASSERT_EQ(chmod(p.c_str(), mode), 0);
      const RunResult r = run_driftmark(std::string(o.run) + " " + o.option + " " + p.string());
      EXPECT_EQ(r.status, 0) << o.option << ": " << r.err;
      struct stat st;
      ASSERT_EQ(stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << o.option << " " << std::oct << mode;
      EXPECT_NE(read_file(p), "old") << o.option;
      fs::remove(p);
    }
  }
}

TEST(OutputNames, ASymbolicLinkIsWrittenThroughToItsTargetDanglingOrNot) {
  Folder folder("links");
  const fs::path target = folder.dir / "sub" / "target";
  fs::create_directories(target.parent_path());
  struct Case {
    const char* what;
    fs::path link_to;  // what the (first) link holds
    bool chained;      // a link to a link to the target
    bool target_exists;
  };
  const Case cases[] = {
      {"dangling, absolute", target, false, false},
      {"dangling, relative", "sub/target", false, false},
      {"dangling, through a second link", target, true, false},
      {"to a file", target, false, true},
      {"relative, to a file", "sub/target", false, true},
  };
  for (const Output& o : kOutputs) {
    const std::string expected = reference(o);
    for (const Case& c : cases) {
      const fs::path link = folder.dir / "link", middle = folder.dir / "middle";
      fs::remove(target);
      if (c.target_exists)
        write_file(target, "old");
      if (c.chained) {
        fs::create_symlink(c.link_to, middle);
        fs::create_symlink(middle, link);
      } else {
        fs::create_symlink(c.link_to, link);
      }
      const RunResult r = run_driftmark(std::string(o.run) + " " + o.option + " " + link.string());
      EXPECT_EQ(r.status, 0) << o.option << ", " << c.what << ": " << r.err;
      EXPECT_TRUE(fs::is_symlink(link)) << o.option << ", " << c.what;
      EXPECT_EQ(read_file(target), expected) << o.option << ", " << c.what;
      EXPECT_EQ(part_files(folder.dir), std::vector<std::string>{}) << c.what;
      EXPECT_EQ(part_files(target.parent_path()), std::vector<std::string>{}) << c.what;
      fs::remove(link);
      fs::remove(middle);
    }
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// Refused at start: the data directory and the executable

TEST(OutputsRefused, NothingIsWrittenIntoTheDataDirectoryOrOverTheExecutable) {
  Folder folder("in-the-way");
  const fs::path data = folder.dir / "data";
  fs::copy(DRIFTMARK_DATA_DIR, data, fs::copy_options::recursive);
  // A copy of the game, so that a fault writes over the copy and not over the build's game.
  const fs::path exe = folder.dir / fs::path(DRIFTMARK_EXE).filename();
  fs::copy_file(DRIFTMARK_EXE, exe);
  struct Case {
    std::string option, name;
  };
  std::vector<Case> cases = {
      {"--trace", (data / "game.json").string()},
      {"--record", (data / "spr_player.png").string()},
      {"--screenshot", (data / "a-new-picture.png").string()},
      {"--trace", (folder.dir / "data" / ".." / "data" / "game.json").string()},
      {"--record", exe.string()},
  };
#if !defined(_WIN32)
  fs::create_symlink(data / "game.json", folder.dir / "link-into-data");
  fs::create_symlink(exe, folder.dir / "link-to-game");
  fs::create_hard_link(exe, folder.dir / "hard-link-to-game");
  cases.push_back({"--trace", (folder.dir / "link-into-data").string()});
  cases.push_back({"--screenshot", (folder.dir / "link-to-game").string()});
  cases.push_back({"--record", (folder.dir / "hard-link-to-game").string()});
#endif
  const std::string game_json = read_file(data / "game.json");
  const std::string sprite = read_file(data / "spr_player.png");
  const std::string game = read_file(exe);
  const auto data_files = [&data] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(data))
      names.insert(e.path().filename().string());
    return names;
  };
  const std::set<std::string> before = data_files();
  for (const Case& c : cases) {
    const RunResult r =
        sim::run_program(exe, "--headless --frames 5 --seed 1 --data '" + data.string() + "' " +
                                  c.option + " '" + c.name + "'");
    EXPECT_EQ(r.status, 2) << c.option << " " << c.name;
    EXPECT_NE(r.err.find("driftmark: " + c.option + " '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("would write"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(data / "game.json") == game_json) << c.name;
    EXPECT_TRUE(read_file(data / "spr_player.png") == sprite) << c.name;
    EXPECT_TRUE(read_file(exe) == game) << c.name;
    EXPECT_EQ(data_files(), before) << c.name;
  }
  // The same data beside the copied game, found without --data: the same refusal.
  const RunResult r = sim::run_program(
      exe, "--headless --frames 5 --trace '" + (data / "game.json").string() + "'");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("would write into the data directory"), std::string::npos) << r.err;
  EXPECT_TRUE(read_file(data / "game.json") == game_json);
  // A file beside the data directory, not in it, is fine.
  const RunResult beside = run_driftmark("--headless --frames 5 --seed 1 --data '" + data.string() +
                                         "' --trace '" + data.string() + "-trace'");
  EXPECT_EQ(beside.status, 0) << beside.err;
}

// ---------------------------------------------------------------------------------------------
// Where the game finds itself (and so its data) when /proc cannot tell it

TEST(ExecutableLocation, FoundFromWhatTheProcessKnowsWithoutProc) {
  Folder folder("exe-clues");
  const fs::path bin = folder.dir / "bin", other = folder.dir / "other";
  fs::create_directories(bin);
  fs::create_directories(other);
  write_file(bin / "game", "x");
  struct Case {
    const char* what;
    app::ExecutableClues clues;
    fs::path expected;
  };
  const Case cases[] = {
      {"the kernel's link wins",
       {bin / "game", "/elsewhere/game", "game", "", other},
       bin / "game"},
      {"the name the kernel was given",
       {"", (bin / "game").string(), "game", "", other},
       bin / "game"},
      {"the kernel's name, relative", {"", "bin/game", "game", "", folder.dir}, bin / "game"},
      {"a bare name, found on PATH",
       {"", "", "game", other.string() + ":" + bin.string(), other},
       bin / "game"},
      {"an empty PATH entry is the current directory",
       {"", "", "game", other.string() + ":", bin},
       bin / "game"},
      {"a name with a folder is not looked up",
       {"", "", "bin/game", other.string(), folder.dir},
       bin / "game"},
      {"not on PATH", {"", "", "game", other.string(), other}, ""},
  };
  for (const Case& c : cases) {
#if defined(_WIN32)
    if (std::string(c.what).find("PATH") != std::string::npos)
      continue;  // PATH separates its entries with ';' there
#endif
    EXPECT_EQ(app::locate_executable(c.clues), c.expected) << c.what;
  }
}

#if !defined(_WIN32)

// The game run in a mount namespace where /proc is an empty folder, if this machine lets a test
// make one (an unprivileged user namespace); `command` is a shell command.
RunResult without_proc(const std::string& command) {
  return sim::run_program(
      "/bin/sh",
      "-c 'unshare --user --map-root-user --mount sh -c \"mount -t tmpfs none /proc "
      "&& " +
          command + "\"'");
}

// The sanitizers' runtime reads its options from /proc before main and the process's threads at
// exit: without /proc it ends the game with a fatal error whatever the game did.
#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif

TEST(ExecutableLocation, AGameStartedThroughPathFindsItsDataWithoutProc) {
#ifdef SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' runtime needs /proc";
#endif
  if (without_proc("test ! -e /proc/self").status != 0)
    DRIFTMARK_SKIP_OUTSIDE_CI("no user and mount namespaces here to hide /proc in");
  Folder folder("no-proc");
  const fs::path game = fs::path(DRIFTMARK_EXE);
  // A link on PATH to the build's game, whose data sits beside it.
  fs::create_symlink(game, folder.dir / "dm");
  struct Case {
    const char* what;
    std::string command;
  };
  const Case cases[] = {
      {"on PATH", "cd / && PATH=" + game.parent_path().string() + " " + game.filename().string()},
      {"through a link on PATH", "cd / && PATH=/nonexistent:" + folder.dir.string() + " dm"},
      {"by a relative name",
       "cd " + game.parent_path().string() + " && ./" + game.filename().string()},
  };
  for (const Case& c : cases) {
    const RunResult r = without_proc(c.command + " --headless --frames 3 --seed 1 --trace -");
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, run_driftmark("--headless --frames 3 --seed 1 --trace -").out) << c.what;
  }
}

#if defined(__linux__)
// A named pipe is never waited on: one that nothing reads is refused at once (a wait for a reader
// there would not end at a stop signal), and one with a reader gets the whole output.
TEST(InputFiles, ANamedPipeIsWrittenWithoutWaitingForAReader) {
  Folder folder("fifo");
  const fs::path fifo = folder.dir / "rec";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RunResult r = run_driftmark("--headless --frames 5 --seed 1 --record " + fifo.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "driftmark: " + fifo.string() + ": is a named pipe that nothing reads\n");
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = run_driftmark("--headless --frames 5 --seed 1 --record " + fifo.string());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got(4096, '\0');
  const ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got.rfind("seed 1\n", 0), 0u) << got;
  EXPECT_TRUE(got.ends_with("# recorded 5 frames\n")) << got;
}
#endif

#if defined(__linux__) && !defined(SANITIZED_BUILD)
// A sparse file of 20 GiB, which reading would take gigabytes and half a minute for: refused by
// its size, under a memory limit (1 GiB of address space, which the sanitizers' runtime alone
// would pass) that such a read could not stay in.
TEST(InputFiles, AHugeSparseFileIsRefusedByItsSizeUnread) {
  Folder folder("sparse");
  const fs::path sparse = folder.dir / "sparse.txt";
  std::ofstream(sparse).put('#');
  fs::resize_file(sparse, std::uintmax_t{20} << 30);
  for (const char* option : {"--input", "--replay"}) {
    const RunResult r =
        sim::run_program("/usr/bin/prlimit", std::string("--as=1073741824 ") + DRIFTMARK_EXE +
                                                 " --headless " + option + " " + sparse.string());
    EXPECT_EQ(r.status, 2) << option << ": " << r.err;
    EXPECT_EQ(r.err, "driftmark: " + sparse.string() + ": larger than 16 MiB\n") << option;
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// The game as a child of this test with standard output on a descriptor of the test's choosing.

struct Started {
  pid_t pid = -1;
};

// `out` becomes the game's standard output (then closed here); standard error goes to `err`.
// `stale`, when given, is a name the child creates with its own process id appended just before
// it becomes the game, which keeps that id: what a killed run with that id would have left.
pid_t start_game(const std::vector<std::string>& args, int out, const fs::path& err,
                 const std::vector<std::string>& stale = {}) {
  std::vector<std::string> all{DRIFTMARK_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0 || dup2(out, 1) < 0 || dup2(e, 2) < 0)
      _exit(127);
    const std::string id = std::to_string(getpid());
    for (const std::string& s : stale) {
      const int fd = open((s + id).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0 || write(fd, "stale", 5) != 5)
        _exit(126);
      close(fd);
    }
    execv(DRIFTMARK_EXE, argv.data());
    _exit(127);
  }
  close(out);
  return pid;
}

// The exit status, or -2 when the game had to be killed after `seconds`.
int wait_for(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return -2;
    }
    usleep(2000);
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int open_or_die(const fs::path& p, int flags) {
  const int fd = open(p.c_str(), flags, 0600);
  EXPECT_GE(fd, 0) << p;
  return fd;
}

// ---------------------------------------------------------------------------------------------
// Written in place

TEST(OutputsInPlace, StandardOutputsOwnFileIsWrittenAsTheShellOpenedIt) {
  Folder folder("in-place");
  const fs::path log = folder.dir / "log", err = folder.dir / "err";
  for (const Output& o : kOutputs) {
    const std::string expected = reference(o);
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      // `>> log`: the old lines stay, the output follows them, and the file is the same one.
      write_file(log, "old line\n");
      struct stat before;
      ASSERT_EQ(stat(log.c_str(), &before), 0);
      std::vector<std::string> args = sim::split_words(o.run);
      args.insert(args.end(), {o.option, name});
      const pid_t pid = start_game(args, open_or_die(log, O_WRONLY | O_APPEND), err);
      EXPECT_EQ(wait_for(pid, 60), 0) << o.option << " " << name << ": " << read_file(err);
      EXPECT_EQ(read_file(log), "old line\n" + expected) << o.option << " " << name;
      struct stat after;
      ASSERT_EQ(stat(log.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << o.option << " " << name;
      EXPECT_EQ(part_files(folder.dir), std::vector<std::string>{}) << name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Temporary files

TEST(TemporaryFiles, OneLeftByAKilledRunWithTheSameProcessIdBlocksNothing) {
  Folder folder("stale");
  const fs::path rec = folder.dir / "rec", trace = folder.dir / "trace", err = folder.dir / "err";
  const pid_t pid = start_game({"--headless", "--frames", "70", "--seed", "3", "--record",
                                rec.string(), "--trace", trace.string()},
                               open_or_die("/dev/null", O_WRONLY), err,
                               {rec.string() + ".part-", trace.string() + ".part-"});
  EXPECT_EQ(wait_for(pid, 60), 0) << read_file(err);
  EXPECT_EQ(read_file(rec), reference(kOutputs[1]));
  // The stale files are not the game's to remove, and it never wrote into them.
  EXPECT_EQ(read_file(rec.string() + ".part-" + std::to_string(pid)), "stale");
  EXPECT_EQ(read_file(trace.string() + ".part-" + std::to_string(pid)), "stale");
}

TEST(TemporaryFiles, EveryRunTakesANameNobodyCouldHaveGuessed) {
  Folder folder("fresh-names");
  const fs::path rec = folder.dir / "rec", err = folder.dir / "err";
  std::vector<pid_t> pids;
  for (int i = 0; i < 2; ++i) {
    pids.push_back(start_game({"--headless", "--frames", "100000000", "--record", rec.string()},
                              open_or_die("/dev/null", O_WRONLY),
                              err.string() + std::to_string(i)));
  }
  std::vector<std::string> names;
  for (int tries = 0; tries < 5000 && names.size() < 2; ++tries) {
    usleep(1000);
    names = part_files(folder.dir);
  }
  for (const pid_t pid : pids)
    kill(pid, SIGTERM);
  for (const pid_t pid : pids)
    EXPECT_EQ(wait_for(pid, 60), 0);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  for (const std::string& name : names) {
    EXPECT_EQ(name.rfind("rec.part-", 0), 0u) << name;
    for (const pid_t pid : pids)
      EXPECT_EQ(name.find(std::to_string(pid)), std::string::npos) << name;
  }
  EXPECT_EQ(part_files(folder.dir), std::vector<std::string>{});
}

TEST(TemporaryFiles, WhatCannotTakeItsNameIsKeptUnderTheNameTheMessageGives) {
  Folder folder("kept");
  const fs::path rec = folder.dir / "rec", err = folder.dir / "err";
  const pid_t pid = start_game({"--headless", "--frames", "100000000", "--record", rec.string()},
                               open_or_die("/dev/null", O_WRONLY), err);
  for (int tries = 0; tries < 20000 && part_files(folder.dir).empty(); ++tries)
    usleep(1000);
  // The name is taken meanwhile by a folder that is not empty: no file can be renamed over it.
  fs::create_directories(rec / "inside");
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_for(pid, 60), 2);
  const std::string message = read_file(err);
  const std::string kept_mark = "; what was written is in ";
  const std::size_t at = message.find(kept_mark);
  ASSERT_NE(at, std::string::npos) << message;
  EXPECT_EQ(message.rfind("driftmark: " + rec.string() + ": could not be replaced (", 0), 0u)
      << message;
  const fs::path kept =
      message.substr(at + kept_mark.size(), message.size() - at - kept_mark.size() - 1);
  EXPECT_EQ(kept.parent_path(), folder.dir) << message;
  const std::string recording = read_file(kept);
  EXPECT_EQ(recording.rfind("seed ", 0), 0u) << message;
  EXPECT_NE(recording.find("# recorded "), std::string::npos) << message;
}

// ---------------------------------------------------------------------------------------------
// Stop signals while a write waits

TEST(StopSignals, EndTheGameWhileAWriteWaitsOnAPipeNobodyReads) {
  Folder folder("stalled");
  const fs::path err = folder.dir / "err";
  struct Case {
    const char* what;
    std::string stalled, name, shown;  // the option that writes into the pipe, as named
    std::string other;                 // the option that writes into a file
  };
  const Case cases[] = {
      {"the trace waits, the recording is a file", "--trace", "-", "standard output", "--record"},
      {"the recording waits, the trace is a file", "--record", "/dev/stdout", "/dev/stdout",
       "--trace"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A pipe already full, so the game's first write into it waits.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);
    const fs::path file = folder.dir / "file";
    const pid_t pid = start_game({"--headless", "--frames", "100000000", "--seed", "5", c.stalled,
                                  c.name, c.other, file.string()},
                                 fds[1], err);
    // The game catches the signal once its outputs are open (the file's under its temporary
    // name); a little later, the trace waits on the pipe, or the game is well under way.
    for (int tries = 0; tries < 20000 && part_files(folder.dir).empty(); ++tries)
      usleep(1000);
    usleep(100000);
    kill(pid, SIGTERM);
    const int status = wait_for(pid, 20);
    close(fds[0]);
    EXPECT_EQ(status, 2) << c.what << ": " << read_file(err);
    EXPECT_EQ(read_file(err), "driftmark: " + c.shown +
                                  ": stopped before it was written whole (the reader took no "
                                  "more)\n")
        << c.what;
    // The file is whole: a recording to its closing line, or a trace of whole lines.
    const std::string bytes = read_file(file);
    ASSERT_FALSE(bytes.empty()) << c.what;
    EXPECT_EQ(bytes.back(), '\n') << c.what;
    if (c.other == "--record")
      EXPECT_NE(bytes.find("# recorded "), std::string::npos) << c.what;
    else
      EXPECT_FALSE(sim::trace_lines(bytes).empty()) << c.what;
    EXPECT_EQ(part_files(folder.dir), std::vector<std::string>{}) << c.what;
    fs::remove(file);
  }
}

#endif

#if defined(_WIN32)

// ---------------------------------------------------------------------------------------------
// Windows: devices, files other programs hold, names outside the ANSI code page, and reasons

// Runs the game with a UTF-16 command line (so no ANSI code page stands between), standard
// output and error into `out` and `err`; the exit status.
int run_wide(const std::wstring& args, const fs::path& out, const fs::path& err) {
  const std::wstring exe = fs::absolute(DRIFTMARK_EXE).wstring();
  std::wstring cmdline = L"\"" + exe + L"\" " + args;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto file = [&inherit](const fs::path& p) {
    return CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = file(out);
  si.hStdError = file(err);
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &si, &pi);
  CloseHandle(si.hStdOutput);
  CloseHandle(si.hStdError);
  if (!started)
    return -1;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

TEST(WindowsOutputs, DevicesAreWrittenInPlace) {
  for (const Output& o : kOutputs) {
    for (const char* name : {"NUL", "nul", "\\\\.\\NUL"}) {
      const RunResult r = run_driftmark(std::string(o.run) + " " + o.option + " '" + name + "'");
      EXPECT_EQ(r.status, 0) << o.option << " " << name << ": " << r.err;
      EXPECT_EQ(part_files(fs::current_path()), std::vector<std::string>{}) << name;
    }
  }
}

TEST(WindowsOutputs, AFileAnotherProgramHoldsOpenIsFoundAtStart) {
  Folder folder("held");
  const fs::path p = folder.dir / "held";
  // Held without sharing at all, and held the way most programs read (no sharing of deletion,
  // which a replacement needs).
  for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    for (const Output& o : kOutputs) {
      write_file(p, "old");
      const HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      const RunResult r = run_driftmark(std::string(o.run) + " " + o.option + " " + p.string());
      CloseHandle(h);
      EXPECT_EQ(r.status, 2) << o.option << " " << share;
      EXPECT_NE(r.err.find("is open in another program"), std::string::npos) << r.err;
      EXPECT_EQ(read_file(p), "old") << o.option;
      EXPECT_EQ(part_files(folder.dir), std::vector<std::string>{}) << o.option;
    }
  }
}

TEST(WindowsOutputs, NamesOutsideTheAnsiCodePageAreWrittenUnderThoseNames) {
  Folder folder("wide");
  const fs::path out = folder.dir / "out", err = folder.dir / "err";
  for (const Output& o : kOutputs) {
    // Greek, Cyrillic and Chinese: in no single ANSI code page together.
    const fs::path p = folder.dir / fs::path(L"\u03a9-\u0436-\u4e2d.out");
    const std::wstring args = fs::path(o.run).wstring() + L" " + fs::path(o.option).wstring() +
                              L" \"" + p.wstring() + L"\"";
    EXPECT_EQ(run_wide(args, out, err), 0) << o.option << ": " << read_file(err);
    EXPECT_EQ(read_file(p), reference(o)) << o.option;
    fs::remove(p);
  }
  // Read back too: a recording under such a name replays.
  const fs::path rec = folder.dir / fs::path(L"\u4e2d.rec");
  ASSERT_EQ(
      run_wide(L"--headless --frames 70 --seed 3 --record \"" + rec.wstring() + L"\"", out, err), 0)
      << read_file(err);
  EXPECT_EQ(run_wide(L"--headless --frames 70 --replay \"" + rec.wstring() + L"\"", out, err), 0)
      << read_file(err);
}

TEST(WindowsOutputs, DevicesAndLongPathsGetTheirTrueReasons) {
  Folder folder("reasons");
  // The \\?\ form of a whole path: written like any other name.
  const std::string long_form =
      "\\\\?\\" + fs::absolute(folder.dir / "long").make_preferred().string();
  for (const Output& o : kOutputs) {
    const RunResult r = run_driftmark(std::string(o.run) + " " + o.option + " '" + long_form + "'");
    EXPECT_EQ(r.status, 0) << o.option << ": " << r.err;
    EXPECT_EQ(read_file(folder.dir / "long"), reference(o)) << o.option;
    EXPECT_EQ(part_files(folder.dir), std::vector<std::string>{}) << o.option;
  }
  // A device that cannot be opened says what the system said, not a guess.
  for (const char* name : {"COM1", "AUX", "\\\\?\\Z:\\no\\such\\folder\\file"}) {
    const RunResult r = run_driftmark(std::string("--headless --frames 5 --record '") + name + "'");
    if (r.status == 0)
      continue;  // the machine has such a port
    EXPECT_EQ(r.status, 2) << name;
    // Before, every failure was put down to errno's nearest guess, a name that existed among them.
    EXPECT_EQ(r.err.find("(Permission denied)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("(File exists)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ("), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

#endif

}  // namespace
