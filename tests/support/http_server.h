// A small HTTP/1.1 server on loopback for tests: one request per connection,
// optional TLS with a certificate from TestCA, every request recorded.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_tls.h"

namespace corvane::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // path with query, as sent
  HeaderList headers;
  std::string body;
  std::string header(const std::string& name) const;  // case-insensitive, "" when absent
};

struct HttpReply {
  int status = 200;
  std::string reason;  // "" = standard text
  HeaderList headers;
  std::string body;
  int delayMs = 0;             // wait before answering
  bool hangup = false;         // close without any answer
  long long declaredLength = -1;  // Content-Length to announce (-1 = body size); larger = broken body
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  // bindAddr "127.0.0.1" or "::1"; port 0 = any free port.
  explicit HttpServer(Handler h, const KeyCert* tls = nullptr, std::string bindAddr = "127.0.0.1", int port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https when TLS; brackets for ::1).
  std::string url(const std::string& path = "/") const;
  std::vector<HttpRequest> requests() const;

 private:
  void acceptLoop();
  void serve(int fd);

  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX*
  std::string bind_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<HttpRequest> seen_;
  std::vector<std::thread> workers_;
};

// A loopback port nothing listens on: a server's own, closed again.
inline int closedPort() {
  HttpServer s([](const HttpRequest&) { return HttpReply{}; });
  return s.port();
}

}  // namespace corvane::testing
