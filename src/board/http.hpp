#pragma once
// The board over HTTP (cpp-httplib): the four routes of docs/board.md, the page's files when it
// is given them, and the limits around them.

#include <filesystem>
#include <memory>
#include <string>

#include "board/service.hpp"

namespace board {

class HttpServer {
 public:
  // `web`: the page's folder to serve at /, or empty for the board alone.
  HttpServer(Service& service, const std::filesystem::path& web);
  ~HttpServer();
  // Binds `host`:`port` (0: any free port). False with a reason when it cannot.
  bool bind(const std::string& host, int port, std::string& error);
  int port() const { return port_; }
  // Serves until stop() (from another thread).
  void run();
  // Stops run(); one that has not begun listening yet is waited for (up to 10 s) first.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace board
