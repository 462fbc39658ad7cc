// The board's benchmarks (docs/benchmarks.md), never a test:
//   bench_board replay [N [FRAMES]]   re-play of a 10-minute run (or of FRAMES frames) in process,
//                            N times: p50, p99, max
//   bench_board submit SECONDS CLIENTS PORT...   real 1-minute runs sent to boards on 127.0.0.1
//                            (started with the tests' secret) from CLIENTS connections for
//                            SECONDS: accepted a second, and the answers' p50 and p99

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../tests/board/kit.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Takes its own copy of the times, so sorting leaves the caller's order alone. It needs at least
// one value, because the last one is read as the maximum.
void print_spread(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  // The rank is rounded down, with no interpolation: for 200 values p99 is 0.99 * 199 = 197.01, so
  // index 197.
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("%s: n %zu  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", what, ms.size(), at(0.5),
              at(0.99), ms.back());
}

// Makes and encodes one run before any timing, then decodes and re-plays that same code n times.
// The first failure returns 1 without printing a spread.
int replay(int n, std::uint64_t frames) {
  const runs::RunCode run = board_test::real_run(7, frames, 7);
  const std::string code = runs::encode(run);
  std::printf("a run of %llu frames: %zu key events, a code of %zu characters\n",
              static_cast<unsigned long long>(frames), run.events.size(), code.size());
  const auto& games = board_test::shipped_games();
  std::vector<double> decode, verify;
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    board::RunToVerify r;
    std::string error;
    if (!r.read(code, error))
      return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    decode.push_back(ms_since(t));
    // Restarted so that decoding is not counted again; looking up the game data does fall within
    // the re-play's time.
    t = Clock::now();
    const board::Replayed v = r.replay(*games.find(r.data()), r.data());
    verify.push_back(ms_since(t));
    if (!v.verified)
      return std::fprintf(stderr, "%s\n", v.reason.c_str()), 1;
  }
  print_spread("decode", decode);
  print_spread("re-play", verify);
  return 0;
}

int submit(double seconds, int clients, const std::vector<int>& ports) {
  // Enough distinct runs that none is sent twice.
  const int count = static_cast<int>(seconds * 800) + 500;
  std::vector<std::string> codes(static_cast<std::size_t>(count));
  std::vector<std::thread> makers;
  // Each maker takes every eighth index, so maker 3 fills 3, 11, 19 and so on. No two write the
  // same string, and the vector is already at full size, so no lock is needed.
  for (int m = 0; m < 8; ++m)
    makers.emplace_back([&, m] {
      for (int i = m; i < count; i += 8)
        codes[static_cast<std::size_t>(i)] =
            board_test::real_code(static_cast<std::uint64_t>(i) + 1, 3600, i + 1);
    });
  for (auto& t : makers)
    t.join();
  std::printf("%d runs of a minute made\n", count);
  std::atomic<int> next{0}, accepted{0}, other{0};
  // One list per client thread, so times are stored without a lock and merged after the joins.
  std::vector<std::vector<double>> latency(static_cast<std::size_t>(clients));
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      // Clients are dealt out to the ports in turn: with 5 clients and 2 ports, the first port
      // gets 3.
      httplib::Client client("127.0.0.1", ports[static_cast<std::size_t>(c) % ports.size()]);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30, 0);
      // The time is checked before an index is taken, and a request already under way is still
      // waited for.
      for (int i; Clock::now() < until && (i = next++) < count;) {
        nlohmann::json body = board_test::submission(
            board_test::ripe_token(static_cast<std::uint64_t>(i) + 1),
            codes[static_cast<std::size_t>(i)], "player " + std::to_string(i % 500));
        body["key"] = "the key of player " + std::to_string(i % 500);
        const auto t = Clock::now();
        const auto r = client.Post("/api/runs", body.dump(), "application/json");
        // Failed requests and refusals count in the spread too, not just accepted runs.
        latency[static_cast<std::size_t>(c)].push_back(ms_since(t));
        (r && r->status == 201 ? accepted : other)++;
      }
    });
  for (auto& t : threads)
    t.join();
  // Measured after the joins, so the rate covers the last answers that came in past the deadline.
  const double took = ms_since(start) / 1000;
  std::printf("accepted %d in %.2f s: %.0f a second (%d other answers)\n", accepted.load(), took,
              accepted / took, other.load());
  std::vector<double> all;
  for (const auto& l : latency)
    all.insert(all.end(), l.begin(), l.end());
  print_spread("answer", all);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "replay")
    return replay(argc > 2 ? std::stoi(argv[2]) : 200, argc > 3 ? std::stoull(argv[3]) : 36000);
  // More than four arguments means at least one port, which the clients' modulo by the number of
  // ports relies on.
  if (mode == "submit" && argc > 4) {
    std::vector<int> ports;
    for (int i = 4; i < argc; ++i)
      ports.push_back(std::stoi(argv[i]));
    return submit(std::stod(argv[2]), std::stoi(argv[3]), ports);
  }
  std::fprintf(stderr, "usage: bench_board replay [N [FRAMES]] | submit SECONDS CLIENTS PORT...\n");
  return 2;
}
