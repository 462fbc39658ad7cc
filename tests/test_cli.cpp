// The real executable: options, input scripts, the trace, exit statuses.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Result {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

fs::path temp_path(const std::string& name) {
  return fs::temp_directory_path() / ("driftmark-cli-" + std::to_string(getpid()) + "-" + name);
}

Result run(const std::string& args) {
  const fs::path err = temp_path("stderr");
  const std::string cmd = std::string(DRIFTMARK_EXE) + " " + args + " 2>" + err.string();
  Result r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return r;
  std::array<char, 65536> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
    r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(err);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(err);
  return r;
}

fs::path write_script(const std::string& name, const std::string& text) {
  const fs::path p = temp_path(name);
  std::ofstream(p) << text;
  return p;
}

std::vector<json> lines(const std::string& out) {
  std::vector<json> v;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    v.push_back(json::parse(out.substr(start, end - start)));
    start = end + 1;
  }
  return v;
}

int count_of(const json& line, const std::string& object) {
  int n = 0;
  for (const json& i : line["instances"])
    n += i["object"] == object ? 1 : 0;
  return n;
}

const json* instance(const json& line, const std::string& object) {
  for (const json& i : line["instances"]) {
    if (i["object"] == object)
      return &i;
  }
  return nullptr;
}

TEST(Cli, ASeededHeadlessRunIsTheSameEveryTimeAndCountsTime) {
  const Result a = run("--headless --frames 600 --seed 1 --trace -");
  const Result b = run("--headless --frames 600 --seed 1 --trace -");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const auto trace = lines(a.out);
  ASSERT_EQ(trace.size(), 600u);
  EXPECT_EQ(trace[0]["frame"], 1);
  EXPECT_EQ(trace[0]["sounds"], json::array({"snd_music"}));
  EXPECT_EQ(trace[599]["frame"], 600);
  for (const json& line : trace)
    EXPECT_LE(count_of(line, "obj_extra"), 1);
  EXPECT_EQ(count_of(trace[0], "obj_extra"), 1);
  EXPECT_EQ((*instance(trace[0], "obj_control"))["vars"]["time"].get<double>(), 0.0166666666666667);
  EXPECT_NE(run("--headless --frames 600 --seed 2 --trace -").out, a.out);
}

TEST(Cli, TimeAfterSixtyFramesPrintsEveryDigit) {
  const Result r = run("--headless --frames 60 --seed 1 --trace -");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.rfind("\"time\":1.0000000000000027"), std::string::npos);
}

TEST(Cli, ScriptedRPAndEscapeDoWhatTheControllerSays) {
  const fs::path script = write_script(
      "keys", "seed 5\n# restart, full screen, quit\n3 tap R\n5 tap p\n8 tap escape\n");
  const Result r = run("--headless --frames 100 --input " + script.string() + " --trace -");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto t = lines(r.out);
  ASSERT_EQ(t.size(), 8u);  // Escape ended the game in frame 8
  EXPECT_EQ(t[2]["change"], "restart");
  EXPECT_EQ((*instance(t[3], "obj_control"))["vars"]["time"].get<double>(), 0.0166666666666667);
  EXPECT_EQ(t[3]["sounds"], json::array());  // the music was not started again
  EXPECT_EQ(t[4]["fullscreen"], false);
  EXPECT_EQ(t[5]["fullscreen"], true);
  EXPECT_EQ(t[7]["change"], "end");
  // The script's seed makes the run repeat.
  EXPECT_EQ(run("--headless --frames 100 --input " + script.string() + " --trace -").out, r.out);
  fs::remove(script);
}

TEST(Cli, ATraceFileHoldsTheSameLines) {
  const fs::path out = temp_path("trace.jsonl");
  ASSERT_EQ(run("--headless --frames 30 --seed 9 --trace " + out.string()).status, 0);
  std::ifstream in(out);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text, run("--headless --frames 30 --seed 9 --trace -").out);
  fs::remove(out);
}

TEST(Cli, BadInputGivesOneLineAndStatusTwo) {
  const fs::path bad_script = write_script("bad", "seed 1\n10 down D\n12 hold D\n");
  const fs::path bad_key = write_script("badkey", "4 tap Shift\n");
  struct Case {
    std::string args;
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {"--headless --frames x", {"--frames"}},
      {"--headless --frames 0", {"--frames"}},
      {"--headless --bogus", {"bogus"}},
      {"--headless --input " + bad_script.string(), {bad_script.string(), "line 3", "hold"}},
      {"--headless --input " + bad_key.string(), {"line 1", "Shift"}},
      {"--headless --input /nonexistent/keys.txt", {"/nonexistent/keys.txt"}},
      {"--headless --data /nonexistent/data", {"/nonexistent/data"}},
      {"--headless --frames 1 --trace /nonexistent/dir/trace", {"/nonexistent/dir/trace"}},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string& m : c.message)
      EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
  }
  fs::remove(bad_script);
  fs::remove(bad_key);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Cli, ARecordedRunReplaysFrameForFrame) {
  // Without a seed of its own, the recording names the one the run used.
  const fs::path keys =
      write_script("play", "5 down D\n20 down W\n40 down Space\n41 tap R\n70 up Space\n");
  const fs::path rec = temp_path("recording");
  const Result played = run("--headless --frames 300 --input " + keys.string() + " --record " +
                            rec.string() + " --trace -");
  ASSERT_EQ(played.status, 0) << played.err;
  const std::string recording = read_file(rec);
  EXPECT_EQ(recording.rfind("seed ", 0), 0u) << recording;
  const Result replayed = run("--headless --frames 300 --replay " + rec.string() + " --trace -");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, played.out);
  // Recording a replay gives the same recording back.
  const fs::path again = temp_path("recording-again");
  ASSERT_EQ(run("--headless --frames 300 --replay " + rec.string() + " --record " + again.string())
                .status,
            0);
  EXPECT_EQ(read_file(again), recording);
  EXPECT_EQ(run("--headless --replay " + rec.string() + " --input " + keys.string()).status, 2);
  for (const fs::path& p : {keys, rec, again})
    fs::remove(p);
}

TEST(Cli, HelpAndVersion) {
  const Result help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  const Result version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("driftmark ", 0), 0u);
}

}  // namespace
