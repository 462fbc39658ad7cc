// The time from a key press to the first picture on the screen that shows it, measured from
// outside a program's window on an X server (Xvfb in run_keylat.sh).
//
//   bench_keylat [--trials N] [--seed S] [--label TEXT] [--probe LIB] [--raw FILE]
//                [--settle MS] -- PROGRAM ARGS...
//
// Starts PROGRAM, finds its window (by _NET_WM_PID), and learns where its figure is: it watches
// the window while nothing is pressed (what changes then, the HUD's time, is left out), holds the
// right arrow until something else changes and takes the rows that changed. Then, N times, at a
// random moment against the program's frame clock, it presses an arrow (XTest, left and right in
// turn, so the figure stays where it was) and reads those rows back (MIT-SHM, as fast as the
// server answers) until they differ from what they were before the press; the key goes up once
// they do and the figure is let come to rest before the next press.
//
// With --probe (libpresent_probe.so, preloaded with PRESENT_PROBE_LOG) the program's own times
// split each press: until the frame's poll that handed the key over (the last SDL_PollEvent that
// began taking the queue before the present that followed the key), from that poll to the end
// of its present, and from there until the rows were seen to change. Times are CLOCK_MONOTONIC,
// the same clock in every process.
//
// Prints a Markdown row of the distribution (p50, p90, p99, max) and, with --probe, a row of
// the parts' medians; --raw writes each press's times in milliseconds.

// CLI11 before Xlib, whose macros (Success, None) would rename its enumerators.
#include <CLI/CLI.hpp>
//
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1'000'000;

std::int64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleep_ns(std::int64_t ns) {
  if (ns <= 0)
    return;
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_keylat: %s\n", why.c_str());
  std::exit(2);
}

// A rectangle of a window read back through shared memory.
class Grab {
 public:
  Grab(Display* dpy, Window win, const XWindowAttributes& attr, int y, int h)
      : dpy_(dpy), win_(win), y_(y) {
    img_ = XShmCreateImage(dpy, attr.visual, static_cast<unsigned>(attr.depth), ZPixmap, nullptr,
                           &shm_, static_cast<unsigned>(attr.width), static_cast<unsigned>(h));
    if (img_ == nullptr)
      die("XShmCreateImage failed");
    bytes_ = static_cast<std::size_t>(img_->bytes_per_line) * static_cast<std::size_t>(h);
    shm_.shmid = shmget(IPC_PRIVATE, bytes_, IPC_CREAT | 0600);
    if (shm_.shmid < 0)
      die("shmget failed");
    shm_.shmaddr = img_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    if (!XShmAttach(dpy, &shm_))
      die("XShmAttach failed");
    XSync(dpy, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
  }
  ~Grab() {
    XShmDetach(dpy_, &shm_);
    XSync(dpy_, False);
    shmdt(shm_.shmaddr);
    img_->data = nullptr;
    XDestroyImage(img_);
  }
  Grab(const Grab&) = delete;
  Grab& operator=(const Grab&) = delete;

  // Reads the rectangle; false when the window cannot be read (gone, unmapped).
  bool read() { return XShmGetImage(dpy_, win_, img_, 0, y_, AllPlanes) != 0; }
  const unsigned char* data() const { return reinterpret_cast<unsigned char*>(img_->data); }
  std::size_t bytes() const { return bytes_; }
  int bytes_per_line() const { return img_->bytes_per_line; }
  int bytes_per_pixel() const { return img_->bits_per_pixel / 8; }
  std::vector<unsigned char> copy() const { return {data(), data() + bytes_}; }
  bool same_as(const std::vector<unsigned char>& v) const {
    return std::memcmp(data(), v.data(), bytes_) == 0;
  }

 private:
  Display* dpy_;
  Window win_;
  int y_;
  XImage* img_ = nullptr;
  XShmSegmentInfo shm_{};
  std::size_t bytes_ = 0;
};

long window_pid(Display* dpy, Window w) {
  static const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* prop = nullptr;
  long pid = -1;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                         &prop) == Success &&
      prop != nullptr) {
    if (format == 32 && n == 1)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(prop));
    XFree(prop);
  }
  return pid;
}

// The largest viewable window of process `pid` under `w`.
void find_windows(Display* dpy, Window w, long pid, Window& best, long& best_area) {
  XWindowAttributes attr{};
  if (window_pid(dpy, w) == pid && XGetWindowAttributes(dpy, w, &attr) &&
      attr.map_state == IsViewable && attr.c_class == InputOutput) {
    const long area = static_cast<long>(attr.width) * attr.height;
    if (area > best_area) {
      best_area = area;
      best = w;
    }
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &n) == 0)
    return;
  for (unsigned i = 0; i < n; ++i)
    find_windows(dpy, children[i], pid, best, best_area);
  if (children != nullptr)
    XFree(children);
}

int ignore_errors(Display*, XErrorEvent*) {
  return 0;  // a window that goes away while it is looked at
}

struct Present {
  std::int64_t begin, end;
};

struct ProbeLog {
  std::vector<Present> presents;
  std::vector<std::int64_t> pumps, keys;
};

ProbeLog read_probe_log(const std::string& path) {
  ProbeLog log;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    long long a = 0, b = 0;
    words >> kind >> a;
    if (kind == "present" && words >> b)
      log.presents.push_back({a, b});
    else if (kind == "pump")
      log.pumps.push_back(a);
    else if (kind == "key")
      log.keys.push_back(a);
  }
  return log;
}

struct Trial {
  std::int64_t pressed = 0, seen = 0;
  long reads = 0;
  // From the probe; -1 when not known.
  std::int64_t taken = -1, poll = -1, present_begin = -1, present_end = -1;
};

// Splits a press by the program's own times: the key handed over by SDL, the poll of the frame
// that presented it, that present.
void split(Trial& t, const ProbeLog& log) {
  const auto key = std::lower_bound(log.keys.begin(), log.keys.end(), t.pressed);
  if (key == log.keys.end() || *key > t.seen)
    return;
  t.taken = *key;
  const auto present = std::find_if(log.presents.begin(), log.presents.end(),
                                    [&](const Present& p) { return p.begin >= t.taken; });
  if (present == log.presents.end())
    return;
  t.present_begin = present->begin;
  t.present_end = present->end;
  const auto pump = std::upper_bound(log.pumps.begin(), log.pumps.end(), present->begin);
  if (pump != log.pumps.begin())
    t.poll = *(pump - 1);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  // Nearest rank.
  std::size_t rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, v.size());
  return v[rank - 1];
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v)
    sum += x;
  return v.empty() ? -1 : sum / static_cast<double>(v.size());
}

double ms(std::int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 200;
  unsigned long long seed = 1;
  std::string label = "program", probe, raw_file;
  std::int64_t settle_ms = 1500;
  std::vector<std::string> command;
  CLI::App cli{
      "Key to present: XTest key presses into PROGRAM's window, timed to the present "
      "that shows them.",
      "bench_keylat"};
  cli.add_option("--trials", trials, "key presses to time (200)")->check(CLI::PositiveNumber);
  cli.add_option("--seed", seed, "the seed of the presses' timing (1)");
  cli.add_option("--label", label, "the program's name in the results");
  cli.add_option("--probe", probe, "the present probe to preload (present_probe.so)");
  cli.add_option("--raw", raw_file, "write every trial's times to FILE");
  cli.add_option("--settle", settle_ms, "milliseconds to let the program settle (1500)");
  cli.add_option("PROGRAM", command, "the program under test and its arguments, after --")
      ->required();
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : 2;
  }
  const std::int64_t settle_ns = settle_ms * kMs;
  std::vector<char*> cmd;
  for (std::string& word : command)
    cmd.push_back(word.data());
  cmd.push_back(nullptr);

  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr)
    die("cannot open the display (DISPLAY)");
  int ev = 0, er = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor))
    die("the X server has no XTEST");
  if (!XShmQueryExtension(dpy))
    die("the X server has no MIT-SHM");
  XSetErrorHandler(ignore_errors);

  char log_path[] = "/tmp/bench_keylat_XXXXXX";
  if (!probe.empty()) {
    const int fd = mkstemp(log_path);
    if (fd < 0)
      die("cannot make a file for the probe's log");
    close(fd);
  }
  const pid_t pid = fork();
  if (pid < 0)
    die("fork failed");
  if (pid == 0) {
    if (!probe.empty()) {
      setenv("LD_PRELOAD", probe.c_str(), 1);
      setenv("PRESENT_PROBE_LOG", log_path, 1);
    }
    execvp(cmd[0], cmd.data());
    _exit(127);
  }
  const auto stop_program = [&] {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid)
        return;
      sleep_ns(50 * kMs);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  };
  const auto fail = [&](const std::string& why) {
    stop_program();
    die(why);
  };

  // The program's window, looked for again after it has settled: SDL may make a window and
  // drop it for another as it starts.
  Window win = 0;
  const auto find = [&] {
    win = 0;
    for (int i = 0; i < 400 && win == 0; ++i) {
      long area = 0;
      find_windows(dpy, DefaultRootWindow(dpy), pid, win, area);
      if (win == 0) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
          die(std::string(cmd[0]) + " ended before it showed a window");
        sleep_ns(50 * kMs);
      }
    }
    if (win == 0)
      fail("no window of " + std::string(cmd[0]) + " in 20 s");
  };
  find();
  sleep_ns(settle_ns);
  find();
  XRaiseWindow(dpy, win);
  XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
  XSync(dpy, False);
  sleep_ns(200 * kMs);
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(dpy, win, &attr))
    fail("the window went away");
  const int w = attr.width, h = attr.height;
  const KeyCode right = XKeysymToKeycode(dpy, XK_Right), left = XKeysymToKeycode(dpy, XK_Left);

  // Where the figure is: the rows that change while the right arrow is held, leaving out those
  // that change by themselves.
  int y0 = 0, y1 = 0;
  {
    Grab whole(dpy, win, attr, 0, h);
    if (!whole.read())
      fail("cannot read the window");
    const int bpl = whole.bytes_per_line(), bpp = whole.bytes_per_pixel();
    std::vector<unsigned char> base = whole.copy();
    std::vector<char> noisy(static_cast<std::size_t>(h), 0);
    const auto changed_rows = [&](std::vector<char>& rows) {
      for (int y = 0; y < h; ++y) {
        if (std::memcmp(whole.data() + static_cast<std::size_t>(y) * bpl,
                        base.data() + static_cast<std::size_t>(y) * bpl,
                        static_cast<std::size_t>(w * bpp)) != 0)
          rows[static_cast<std::size_t>(y)] = 1;
      }
    };
    for (int i = 0; i < 40; ++i) {
      sleep_ns(20 * kMs);
      whole.read();
      changed_rows(noisy);
    }
    whole.read();
    base = whole.copy();
    XTestFakeKeyEvent(dpy, right, True, CurrentTime);
    XFlush(dpy);
    std::vector<char> moved(static_cast<std::size_t>(h), 0);
    const std::int64_t t0 = mono_ns();
    bool any = false;
    while (!any && mono_ns() - t0 < 3000 * kMs) {
      whole.read();
      changed_rows(moved);
      for (int y = 0; y < h; ++y)
        any = any || (moved[static_cast<std::size_t>(y)] && !noisy[static_cast<std::size_t>(y)]);
    }
    XTestFakeKeyEvent(dpy, right, False, CurrentTime);
    XFlush(dpy);
    if (!any)
      fail("nothing in the window moved while the right arrow was held");
    y0 = h;
    y1 = -1;
    for (int y = 0; y < h; ++y) {
      if (moved[static_cast<std::size_t>(y)] && !noisy[static_cast<std::size_t>(y)]) {
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    y0 = std::max(0, y0 - 4);
    y1 = std::min(h - 1, y1 + 4);
    for (int y = y0; y <= y1; ++y) {
      if (noisy[static_cast<std::size_t>(y)])
        fail("the figure's rows change by themselves");
    }
  }

  auto band_grab = std::make_unique<Grab>(dpy, win, attr, y0, y1 - y0 + 1);
  Grab& band = *band_grab;
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::int64_t> gap(0, 50 * kMs);
  std::vector<Trial> done;
  int misses = 0;
  sleep_ns(200 * kMs);
  for (int i = 0; i < trials; ++i) {
    const KeyCode key = i % 2 == 0 ? left : right;
    // At rest: the rows stay as they are for three frames.
    std::vector<unsigned char> base;
    for (int tries = 0;; ++tries) {
      if (!band.read())
        fail("cannot read the window");
      base = band.copy();
      sleep_ns(50 * kMs);
      band.read();
      if (band.same_as(base))
        break;
      if (tries == 20)
        fail("the figure does not come to rest");
    }
    sleep_ns(gap(random));  // a random phase against the frame clock
    if (!band.read())
      fail("cannot read the window");
    base = band.copy();
    Trial t;
    t.pressed = mono_ns();
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XFlush(dpy);
    for (;;) {
      band.read();
      ++t.reads;
      const std::int64_t now = mono_ns();
      if (!band.same_as(base)) {
        t.seen = now;
        break;
      }
      if (now - t.pressed > 1000 * kMs)
        break;
    }
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    XFlush(dpy);
    if (t.seen == 0)
      ++misses;
    else
      done.push_back(t);
    sleep_ns(100 * kMs);
  }
  stop_program();
  band_grab.reset();
  XCloseDisplay(dpy);

  ProbeLog log;
  if (!probe.empty()) {
    log = read_probe_log(log_path);
    std::remove(log_path);
    if (log.presents.empty())
      std::fprintf(stderr, "bench_keylat: the probe logged no presents\n");
  }
  std::vector<double> total, to_poll, poll_to_present, present_to_seen, read_us, in_present;
  int split_count = 0;
  FILE* raw = raw_file.empty() ? nullptr : std::fopen(raw_file.c_str(), "w");
  if (raw != nullptr)
    std::fprintf(raw,
                 "# key_to_seen key_to_taken key_to_poll poll_to_present_end "
                 "present_end_to_seen present_begin_to_end (ms; -1 unknown)\n");
  for (Trial& t : done) {
    split(t, log);
    total.push_back(ms(t.seen - t.pressed));
    read_us.push_back(static_cast<double>(t.seen - t.pressed) / 1e3 / static_cast<double>(t.reads));
    const bool known = t.poll >= 0 && t.present_end >= 0;
    if (known) {
      ++split_count;
      to_poll.push_back(ms(t.poll - t.pressed));
      poll_to_present.push_back(ms(t.present_end - t.poll));
      in_present.push_back(ms(t.present_end - t.present_begin));
      present_to_seen.push_back(ms(t.seen - t.present_end));
    }
    if (raw != nullptr)
      std::fprintf(raw, "%.3f %.3f %.3f %.3f %.3f %.3f\n", ms(t.seen - t.pressed),
                   t.taken >= 0 ? ms(t.taken - t.pressed) : -1.0,
                   known ? ms(t.poll - t.pressed) : -1.0, known ? ms(t.present_end - t.poll) : -1.0,
                   known ? ms(t.seen - t.present_end) : -1.0,
                   known ? ms(t.present_end - t.present_begin) : -1.0);
  }
  if (raw != nullptr)
    std::fclose(raw);
  if (total.empty())
    die("no press was seen");
  std::printf(
      "| %s | %zu (%d missed) | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %.0f us |\n",
      label.c_str(), total.size(), misses, percentile(total, 50), percentile(total, 90),
      percentile(total, 99), percentile(total, 100), mean(total), percentile(read_us, 50));
  if (!probe.empty()) {
    std::printf(
        "| %s, split (%d presses) | key to the frame's poll: p50 %.1f, p90 %.1f, max %.1f ms | "
        "poll to present's end: p50 %.2f, p90 %.2f, max %.2f ms (the present itself: p50 %.2f, "
        "p90 %.2f ms) | present's end to seen: p50 %.2f, p90 %.2f, max %.2f ms |\n",
        label.c_str(), split_count, percentile(to_poll, 50), percentile(to_poll, 90),
        percentile(to_poll, 100), percentile(poll_to_present, 50), percentile(poll_to_present, 90),
        percentile(poll_to_present, 100), percentile(in_present, 50), percentile(in_present, 90),
        percentile(present_to_seen, 50), percentile(present_to_seen, 90),
        percentile(present_to_seen, 100));
  }
  return 0;
}
