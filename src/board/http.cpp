/*
 * Puts a Service behind cpp-httplib: a request runs on a pool thread, passes the rate limit if its
 * path is under /api/, and reaches a route that sends the Service's Answer as JSON. A posted run
 * takes a longer way: it is checked on the connection's thread, replayed by a WorkQueue thread and
 * finished back on the connection's thread, which waits in between. The constructor sets the
 * routes; bind() must then succeed before run(), which lasts until stop() is called from another
 * thread.
 */
#include "board/http.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "board/limits.hpp"

namespace board {
namespace {

// Connections served by `threads` threads; at most as many again wait for one. Beyond that the
// accepting thread waits too, and further clients wait in the kernel's backlog: neither memory
// nor descriptors grow with the number of clients.
class ConnectionPool final : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(int threads) : limit_(static_cast<std::size_t>(threads)) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] { work(); });
  }
  ~ConnectionPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    // With limit_ 4, four jobs may wait while four run, and a fifth waiting one blocks the caller
    // here. stopping_ ends the wait too, or shutdown() could leave the accepting thread stuck.
    room_.wait(lock, [&] { return jobs_.size() < limit_ || stopping_; });
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      // Reached through the TaskQueue interface and again from the destructor; the flag makes the
      // second call return, since a thread can be joined only once.
      if (stopping_)
        return;
      stopping_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    for (std::thread& t : threads_)
      t.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // The test is on jobs_, not on stopping_: jobs already queued when shutdown begins are
        // still run, and a thread leaves once none is left.
        if (jobs_.empty())
          return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
        room_.notify_one();
      }
      // Outside the lock, so that other threads can add and take jobs while this connection is
      // served.
      fn();
    }
  }

  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

// Members are destroyed in reverse order: first the server, then the queue, whose destructor joins
// its workers, and only then the rate limiter.
struct HttpServer::Impl {
  // Zero workers means one a core; hardware_concurrency() may return 0 when it cannot tell, hence
  // the floor of 1.
  Impl(Service& s)
      : service(s),
        rate(s.limits().rate, s.limits().burst),
        queue(s.limits().workers > 0
                  ? s.limits().workers
                  : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())),
              s.limits().queue) {}

  void send(httplib::Response& res, const Answer& a) {
    res.status = a.status;
    if (a.retry_after > 0)
      res.set_header("Retry-After", std::to_string(a.retry_after));
    res.set_content(a.body.dump(), "application/json");
  }
  void routes(const std::filesystem::path& web);
  void submit(const httplib::Request& req, httplib::Response& res);

  Service& service;
  int listening = -1;  // the listening socket, once made
  RateLimiter rate;
  WorkQueue queue;
  httplib::Server server;
};

void HttpServer::Impl::submit(const httplib::Request& req, httplib::Response& res) {
  std::variant<Answer, Pending> checked = service.check(req.body);
  if (auto* a = std::get_if<Answer>(&checked))
    return send(res, *a);
  // Shared because std::function takes only copyable callables, and because the job and finish()
  // below use the same Pending.
  auto pending = std::make_shared<Pending>(std::move(std::get<Pending>(checked)));
  // Does not wait for a place: when the queue is full there is no future, and the client is told
  // at once to come back in a second.
  auto replayed = queue.try_run<Replayed>(
      [pending] { return pending->run->replay(*pending->data, pending->data_hash); });
  if (!replayed) {
    Answer busy = refusal(503, "the board is busy: try again shortly");
    busy.retry_after = 1;
    return send(res, busy);
  }
  // get() blocks this connection's thread until the replay is done. An exception thrown by the
  // replay comes out here and ends in the exception handler set in routes().
  send(res, service.finish(*pending, replayed->get()));
}

void HttpServer::Impl::routes(const std::filesystem::path& web) {
  const Limits& l = service.limits();
  // The library owns the pool this returns and deletes it when serving ends.
  server.new_task_queue = [n = l.threads] { return new ConnectionPool(n); };
  // Called on the socket before it is bound; the descriptor is kept so that bind() can call
  // listen() on it again.
  server.set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  server.set_payload_max_length(l.max_body);
  server.set_read_timeout(l.timeout_s, 0);
  server.set_write_timeout(l.timeout_s, 0);
  server.set_keep_alive_timeout(l.timeout_s);
  server.set_keep_alive_max_count(1000);
  server.set_tcp_nodelay(true);
  // Any page may ask (the board's address is a setting of pages served elsewhere); no cookies
  // or credentials are ever read, so no origin gains anything another would not.
  server.set_default_headers(
      {{"Access-Control-Allow-Origin", "*"}, {"X-Content-Type-Options", "nosniff"}});
  // Runs before the routes are matched. Unhandled lets the request go on, Handled ends it with the
  // answer already set. The page's files cost no tokens, but preflight OPTIONS requests under
  // /api/ do.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!req.path.starts_with("/api/"))
      return httplib::Server::HandlerResponse::Unhandled;
    int retry = 0;
    if (rate.allow(req.remote_addr, retry))
      return httplib::Server::HandlerResponse::Unhandled;
    Answer a = refusal(429, "too many requests: try again shortly");
    a.retry_after = retry;
    send(res, a);
    return httplib::Server::HandlerResponse::Handled;
  });
  // The library calls this for error statuses, including those a route has answered itself. These
  // already have a body and are left alone; the rest get a JSON one here.
  server.set_error_handler([this](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty())
      return;
    if (res.status == 413)
      send(res, refusal(413, "the body is too large"));
    else if (res.status == 404)
      send(res, refusal(404, "not found"));
    else
      send(res, refusal(res.status, "bad request"));
  });
  server.set_exception_handler(
      [this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send(res, refusal(500, "the board failed on this request"));
      });
  // The browser's preflight before a cross-origin POST of JSON; it may reuse this answer for 600
  // seconds.
  server.Options(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "600");
  });
  server.Post("/api/start", [this](const httplib::Request& req, httplib::Response& res) {
    send(res, service.start(req.body));
  });
  server.Post("/api/runs",
              [this](const httplib::Request& req, httplib::Response& res) { submit(req, res); });
  server.Get("/api/board", [this](const httplib::Request& req, httplib::Response& res) {
    send(res, service.board(req.get_param_value("data"), req.get_param_value("day")));
  });
  // Eighteen digits fit in a signed 64-bit integer, whose largest value has nineteen; a longer id
  // does not match this route.
  server.Get(R"(/api/runs/([0-9]{1,18}))",
             [this](const httplib::Request& req, httplib::Response& res) {
               send(res, service.one(req.matches[1]));
             });
  if (!web.empty())
    server.set_mount_point("/", web.string());
}

HttpServer::HttpServer(Service& service, const std::filesystem::path& web)
    : impl_(std::make_unique<Impl>(service)) {
  impl_->routes(web);
}

// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
HttpServer::~HttpServer() = default;

bool HttpServer::bind(const std::string& host, int port, std::string& error) {
  // bind_to_any_port() returns the port it got, or -1; the other call's bool is brought to the
  // same form, so one test covers both.
  port_ = port == 0 ? impl_->server.bind_to_any_port(host)
                    : (impl_->server.bind_to_port(host, port) ? port : -1);
  if (port_ <= 0) {
    error = "cannot listen on " + host + ":" + std::to_string(port);
    return false;
  }
  // The library listens with a backlog of 5; many clients connecting at once would wait a
  // second each for their SYN to be sent again. Listening again sets the backlog (Linux).
  if (impl_->listening >= 0)
    ::listen(impl_->listening, 1024);
  return true;
}

void HttpServer::run() {
  impl_->server.listen_after_bind();
}
void HttpServer::stop() {
  impl_->server.stop();
}

}  // namespace board
