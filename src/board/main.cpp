// driftmark-board: the verified leaderboard. Every run on it was played again here, in process,
// from its seed and keys, before it was stored. See docs/board.md and driftmark-board(6).

#include <signal.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/process.hpp"
#include "app/user_files.hpp"
#include "board/http.hpp"
#include "board/secret.hpp"
#include "board/token.hpp"

namespace fs = std::filesystem;

namespace {

// An empty string or list means the option was not given: main() fills in db, find_secret() the
// secret and load_games() the data, while an empty web serves no files.
struct Options {
  std::string db;
  std::string web;
  std::string listen = "127.0.0.1:8765";
  std::vector<std::string> data;
  std::string secret;
  int connections = 8;
  double token_hours = 3;
  board::Limits limits;
};

// CLI11 keeps references to the fields of `o` and writes to them during the parse, so `o` must
// outlive it. A value outside its range fails the parse, and the code after it relies on that.
void add_options(CLI::App& cli, Options& o) {
  cli.add_option("--db", o.db,
                 "the database: a SQLite file, or postgresql://... (default: board.sqlite in "
                 "the user's data folder)");
  cli.add_option("--web", o.web, "serve the page's files in DIR at / as well")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--listen", o.listen, "ADDR:PORT to listen on; port 0 takes any free one")
      ->capture_default_str();
  cli.add_option("--data", o.data,
                 "a game data directory to keep boards for (repeatable; default: the shipped "
                 "data)")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--secret", o.secret,
                 "the file of the secret tokens are signed with, made at random when missing "
                 "(default: DRIFTMARK_BOARD_SECRET, else board-secret in the user's data folder)");
  board::Limits& l = o.limits;
  cli.add_option("--max-frames", l.max_frames, "the longest run taken, in frames")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{4} * 60 * 60 * 60))
      ->capture_default_str();
  cli.add_option("--token-hours", o.token_hours, "how long a token may be used")
      ->check(CLI::Range(0.01, 48.0))
      ->capture_default_str();
  cli.add_option("--workers", l.workers, "re-plays at once (0: one a core)")
      ->check(CLI::Range(0, 256))
      ->capture_default_str();
  cli.add_option("--queue", l.queue, "re-plays waiting, beyond which the board answers 503")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  // Above 0, because RateLimiter divides by the rate to find the seconds to wait.
  cli.add_option("--rate", l.rate, "requests a second one address may send, on average")
      ->check(CLI::Range(0.01, 1e6))
      ->capture_default_str();
  // At least 1: a request costs a whole token and a bucket holds no more than the burst, so a
  // smaller one would refuse every request.
  cli.add_option("--burst", l.burst, "requests one address may send at once")
      ->check(CLI::Range(1.0, 1e6))
      ->capture_default_str();
  cli.add_option("--timeout", l.timeout_s,
                 "seconds to read a request or write an answer, and to keep an idle connection")
      ->check(CLI::Range(1, 300))
      ->capture_default_str();
  cli.add_option("--threads", l.threads, "connections served at once")
      ->check(CLI::Range(1, 4096))
      ->capture_default_str();
  cli.add_option("--connections", o.connections, "PostgreSQL connections kept open")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
}

// Splits at the last colon, so that an IPv6 address keeps its own: "[::1]:8765" gives host "::1"
// and port 8765. The host may have been written even when the result is false.
bool split_listen(const std::string& listen, std::string& host, int& port) {
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size())
    return false;
  host = listen.substr(0, colon);
  if (host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string p = listen.substr(colon + 1);
  // Five digits at most, so std::stoi can neither overflow nor meet anything but a number; 99999
  // still gets through and is refused by the last test.
  if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = std::stoi(p);
  return port <= 65535;
}

int fail(const std::string& why) {
  std::cerr << "driftmark-board: " << why << "\n";
  return 2;
}

// The secret: --secret FILE, else the environment's, else the file in the user's data folder.
bool find_secret(const Options& o, std::string& secret, std::string& error) {
  if (!o.secret.empty())
    return board::secret_from_file(o.secret, secret, error);
  // A true result settles the matter, even when it comes with an error: the file in the data
  // folder is then not tried.
  if (board::secret_from_environment(secret, error))
    return error.empty();
  const auto folder = app::user_folder(app::UserFolder::data);
  if (!folder) {
    error = "no user data folder for the secret: give --secret FILE";
    return false;
  }
  return board::secret_from_file(*folder / "board-secret", secret, error);
}

// Stops at the first directory that fails, with those before it already in `games`; main() exits
// in that case.
bool load_games(const Options& o, const fs::path& executable, board::Games& games,
                std::string& error) {
  std::vector<std::string> dirs = o.data;
  if (dirs.empty()) {
    // The shipped data: beside the executable (the build tree), else where it is installed.
    dirs.push_back((executable.parent_path() / "data").string());
#ifdef DRIFTMARK_DATA_FROM_BIN
    // With an error code exists() returns false instead of throwing, so a folder that cannot be
    // looked into also leads to the installed path.
    std::error_code ec;
    if (!fs::exists(fs::path(dirs[0]) / "game.json", ec))
      dirs[0] = (executable.parent_path() / DRIFTMARK_DATA_FROM_BIN).lexically_normal().string();
#endif
  }
  for (const std::string& d : dirs)
    if (!games.load(d, error))
      return false;
  return true;
}

// The system clock, not the steady one: its values keep their meaning across a restart of the
// process.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Options, game data, secret, store and port are settled in that order, and a failure in one ends
// the program before it says it is listening. The games, the store and the service are declared
// before the server that works on them, so they are destroyed after it.
int main(int argc, char** argv) {
  app::prepare_standard_streams();
  // SIGINT and SIGTERM stop the server; blocked before any thread starts, so that every thread
  // leaves them to the one that waits for them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  CLI::App cli("driftmark-board: Driftmark's verified leaderboard", "driftmark-board");
  Options o;
  add_options(cli, o);
  CLI11_PARSE(cli, argc, argv);
  // Fractions of an hour count: 0.5 gives 1,800,000 ms. Set before the Service is built, which is
  // handed these limits.
  o.limits.token_life_ms = static_cast<std::int64_t>(o.token_hours * 3600 * 1000);
  std::string host, error;
  int port = 0;
  if (!split_listen(o.listen, host, port))
    return fail("--listen: ADDR:PORT, such as 127.0.0.1:8765");
  board::Games games;
  if (!load_games(o, app::executable_path(argv[0]), games, error))
    return fail(error);
  std::string secret;
  if (!find_secret(o, secret, error))
    return fail(error);
  if (o.db.empty()) {
    const auto folder = app::user_folder(app::UserFolder::data);
    if (!folder)
      return fail("no user data folder for the database: give --db");
    // An existing folder is no error, and a failure to make one is not reported here: what counts
    // is whether open_store() succeeds.
    std::error_code ec;
    fs::create_directories(*folder, ec);
    o.db = (*folder / "board.sqlite").string();
  }
  auto store = board::open_store(o.db, o.connections, error);
  if (!store)
    return fail(error);
  board::Service service(*store, games, std::move(secret), o.limits, now_ms);
  board::HttpServer server(service, o.web);
  if (!server.bind(host, port, error))
    return fail(error);
  // Prints server.port(), since with port 0 the system chose it, and gives an IPv6 host back the
  // brackets split_listen() took off. The temporary string lives until printf returns.
  std::printf("driftmark-board: listening on http://%s:%d/\n",
              host.find(':') == std::string::npos ? host.c_str() : ("[" + host + "]").c_str(),
              server.port());
  // To a pipe or a file stdout is block-buffered, and whoever waits there for this line would not
  // see it while the server runs.
  std::fflush(stdout);
  std::thread watcher([&] {
    int sig = 0;
    // A signal that arrived after the mask was set is still pending and is taken here at once, so
    // one sent during startup is not lost.
    sigwait(&stop, &sig);
    server.stop();
  });
  server.run();
  // If run() returned without a signal, the watcher still sits in sigwait and join() would hang;
  // this SIGTERM wakes it. If it has already finished, its handle stays valid until it is joined.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  return 0;
}
