// Loopback HTTPS for the outside-service tests: a test CA trusted through
// SSL_CERT_FILE, a server certificate for the loopback names, and a server
// that accepts connections but never says a word.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/http_server.h"
#include "support/test_tls.h"

namespace corvane::testing {

class HttpsEnv {
 public:
  HttpsEnv() {
    std::signal(SIGPIPE, SIG_IGN);  // servers may write to clients that gave up
    leaf_ = ca_.issue({"localhost", "127.0.0.1", "::1"});
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    setenv("SSL_CERT_FILE", ca_.caFile().c_str(), 1);
  }
  ~HttpsEnv() {
    if (old_) setenv("SSL_CERT_FILE", old_->c_str(), 1);
    else unsetenv("SSL_CERT_FILE");
  }
  const KeyCert* tls() const { return &leaf_; }

 private:
  TestCA ca_;
  KeyCert leaf_;
  std::optional<std::string> old_;
};

// Listens on 127.0.0.1 and never accepts: connections complete in the
// kernel's backlog, then nothing is ever answered.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd_); }
  // How many connections reached it so far (each is taken off the backlog).
  int connectionsMade() {
    int n = 0;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    while (true) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) break;
      close(c);
      ++n;
    }
    return n;
  }
  std::string url(const std::string& path = "/", const char* scheme = "https") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port with nothing listening (connection refused).
inline std::string closedURL(const std::string& path = "/") {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + path;
}

}  // namespace corvane::testing
