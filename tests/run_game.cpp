#include "run_game.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "sim/files.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)

// One word of a command line as the C runtime's argument parser reads it back.
std::string quote_word(const std::string& w) {
  if (!w.empty() && w.find_first_of(" \t\n\v\"") == std::string::npos)
    return w;
  std::string q = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    for (; i < w.size() && w[i] == '\\'; ++i)
      ++backslashes;
    if (i == w.size()) {
      q.append(backslashes * 2, '\\');
      break;
    }
    q.append(w[i] == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    q += w[i];
  }
  return q + '"';
}

// Standard output through an anonymous pipe (bytes as written), standard error into a file.
RunResult run(const fs::path& program, const std::vector<std::string>& words,
              const fs::path& out_path, bool close_out, const fs::path& err_path) {
  RunResult r;
  const std::string exe = fs::absolute(program).string();
  std::string cmdline = quote_word(exe);
  for (const std::string& w : words)
    cmdline += " " + quote_word(w);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0))
    return r;
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  if (close_out) {
    CloseHandle(out_write);
    out_write = INVALID_HANDLE_VALUE;
  } else if (!out_path.empty()) {
    CloseHandle(out_write);
    out_write = CreateFileA(out_path.string().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  HANDLE err = CreateFileA(err_path.string().c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out_write;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(exe.c_str(), cmdline.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &si, &pi);
  if (out_write != INVALID_HANDLE_VALUE)
    CloseHandle(out_write);
  CloseHandle(err);
  CloseHandle(in);
  if (!started) {
    r.not_run = "cannot be started (Windows error " + std::to_string(GetLastError()) + ")";
  } else {
    std::array<char, 65536> buf{};
    DWORD n = 0;
    // A pipe reads zero bytes only where its writer wrote zero bytes: that is no end of the output,
    // which ends with the last writer (ReadFile then fails).
    while (ReadFile(out_read, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr))
      r.out.append(buf.data(), n);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code))
      r.status = static_cast<int>(code);
    // A crash ends the program with its exception's code (0xC0000005, an access violation).
    if (code >= 0xC0000000u) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
      r.not_run = std::string("ended by exception ") + hex;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(out_read);
  return r;
}

#else

RunResult run(const fs::path& program, const std::vector<std::string>& words,
              const fs::path& out_path, bool close_out, const fs::path& err_path) {
  RunResult r;
  const std::string exe = program.string();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& w : words)
    argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  int out[2], exec_failed[2];
  if (pipe(out) != 0)
    return r;
  if (pipe(exec_failed) != 0 || fcntl(exec_failed[1], F_SETFD, FD_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    const int to =
        out_path.empty() ? out[1] : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || in < 0 || to < 0 || dup2(to, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0)
      _exit(127);
    close(out[0]);
    close(out[1]);
    if (close_out)
      close(1);
    // What exec fails with reaches the parent through a pipe that exec closes.
    close(exec_failed[0]);
    execv(exe.c_str(), argv.data());
    const int e = errno;
    [[maybe_unused]] const ssize_t told = write(exec_failed[1], &e, sizeof e);
    _exit(127);
  }
  close(exec_failed[1]);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    close(exec_failed[0]);
    r.not_run = std::string("cannot be started (") + std::strerror(errno) + ")";
    return r;
  }
  std::array<char, 65536> buf{};
  for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) != 0;) {
    if (n > 0)
      r.out.append(buf.data(), static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(out[0]);
  int exec_errno = 0;
  ssize_t got = 0;
  while ((got = read(exec_failed[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
  }
  close(exec_failed[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (got == static_cast<ssize_t>(sizeof exec_errno))
    r.not_run = std::string("cannot be started (") + std::strerror(exec_errno) + ")";
  else if (WIFSIGNALED(st))
    r.not_run = "ended by signal " + std::to_string(WTERMSIG(st));
  return r;
}

#endif

}  // namespace

void set_env(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name.c_str(), value.c_str());  // an empty value removes it
#else
  if (value.empty())
    unsetenv(name.c_str());
  else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

fs::path temp_path(const std::string& name) {
#if defined(_WIN32)
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  // With forward slashes on Windows too: one spelling of each path for the tests to look for.
  const fs::path p =
      fs::temp_directory_path() / ("driftmark-test-" + std::to_string(pid) + "-" + name);
  return p.generic_string();
}

std::vector<std::string> split_words(const std::string& args) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (const char c : args) {
    if (c == '\'') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word)
        words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word)
    words.push_back(word);
  return words;
}

// The player's folders of every game a test starts, unless the test names its own: the player's
// real settings and best times are never read or written by a test.
class PlayerFolders {
 public:
  PlayerFolders() : root_(temp_path("player")) {}
  ~PlayerFolders() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string env() const {
    const std::string r = root_.generic_string();
    return "'XDG_CONFIG_HOME=" + r + "/config' 'XDG_DATA_HOME=" + r + "/data' 'APPDATA=" + r +
           "/appdata' ";
  }

 private:
  fs::path root_;
};

RunResult run_program(const fs::path& program, const std::string& args, const std::string& env) {
  static const PlayerFolders folders;
  // The settings go into this process's environment for the child to inherit, and back after.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const std::string& setting : split_words(folders.env() + env)) {
    const std::size_t eq = setting.find('=');
    const std::string name = setting.substr(0, eq);
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old != nullptr ? old : "");
    set_env(name, eq == std::string::npos ? "" : setting.substr(eq + 1));
  }
  // A word ">FILE" sends standard output there instead, and ">&-" starts the program with it
  // closed.
  std::vector<std::string> words;
  fs::path out;
  bool close_out = false;
  for (std::string& w : split_words(args)) {
    if (w == ">&-")
      close_out = true;
    else if (w.size() > 1 && w[0] == '>')
      out = w.substr(1);
    else
      words.push_back(std::move(w));
  }
  const fs::path err = temp_path("stderr");
  RunResult r = run(program, words, out, close_out, err);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    set_env(it->first, it->second);
  r.err = read_file(err);
  // Why the program gave nothing, where that is so, leads what it wrote itself: a test that
  // prints the standard error on a failure shows it.
  if (!r.not_run.empty())
    r.err = program.generic_string() + ": " + r.not_run + "\n" + r.err;
  std::error_code ec;
  fs::remove(err, ec);
  return r;
}

RunResult run_driftmark(const std::string& args, const std::string& env) {
  return run_program(DRIFTMARK_EXE, args, env);
}

std::vector<nlohmann::json> trace_lines(const std::string& out) {
  std::vector<nlohmann::json> v;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    v.push_back(nlohmann::json::parse(out.substr(start, end - start)));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return v;
}

const nlohmann::json* trace_instance(const nlohmann::json& line, const std::string& object) {
  for (const nlohmann::json& i : line["instances"]) {
    if (i["object"] == object)
      return &i;
  }
  return nullptr;
}

}  // namespace sim
