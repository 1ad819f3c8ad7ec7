// A loopback TCP server that answers every connection with a script of raw
// byte chunks and pauses, for peers that misbehave below what HttpServer
// can express: a status line and then a stall, headers that never end, a
// head dribbled a byte at a time. It reads the request head first, so the
// client is past sending when the script starts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

struct RawStep {
  std::string bytes;  // sent as they are
  int pauseMs = 0;    // then wait this long (the wait ends early on shutdown)
};

// The listening half both servers share: a loopback port, an accept loop,
// one worker thread per connection running serve(). A derived server calls
// shutdownAndJoin() first in its destructor, so no worker outlives the
// members it reads.
class LoopbackAcceptor {
 public:
  LoopbackAcceptor(const LoopbackAcceptor&) = delete;
  LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int connections() const { return conns_.load(); }

 protected:
  LoopbackAcceptor() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
      ::close(fd_);
      throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  virtual ~LoopbackAcceptor() {
    shutdownAndJoin();
    ::close(fd_);
  }
  // Called by the derived constructor once its own members are ready.
  void startAccepting() {
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  void shutdownAndJoin() {
    if (stop_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard<std::mutex> g(mu_);
    for (auto& w : workers_) w.join();
  }
  // Handles one accepted connection and closes it.
  virtual void serve(int c) = 0;

  std::atomic<bool> stop_{false};

 private:
  void acceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      conns_++;
      std::lock_guard<std::mutex> g(mu_);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> conns_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
};

class RawHttpServer : public LoopbackAcceptor {
 public:
  // repeatLast: after the script, send its last step again and again until
  // the client leaves or the server stops (endless headers).
  explicit RawHttpServer(std::vector<RawStep> script, bool repeatLast = false)
      : script_(std::move(script)), repeat_(repeatLast) {
    startAccepting();
  }
  ~RawHttpServer() override { shutdownAndJoin(); }

 private:
  // Sleeps in short slices so a stopping server does not wait out a pause.
  bool pause(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stop_;
  }
  void serve(int c) override {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        if (stop_) break;
        continue;
      }
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    bool alive = true;
    for (size_t i = 0; alive && i < script_.size(); ++i) alive = step(c, script_[i]);
    while (alive && repeat_ && !script_.empty()) alive = step(c, script_.back());
    ::close(c);
  }
  bool step(int c, const RawStep& s) {
    if (!s.bytes.empty() && ::send(c, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL) < 0) return false;
    return pause(s.pauseMs);
  }

  std::vector<RawStep> script_;
  bool repeat_;
};

// A keep-alive HTTP/1.1 server: answers any number of requests on one
// connection with what the handler returns for each request head, and
// counts connections, as a test of connection reuse needs.
class KeepAliveHttpServer : public LoopbackAcceptor {
 public:
  using Handler = std::function<std::string(const std::string& requestHead)>;
  explicit KeepAliveHttpServer(Handler h) : h_(std::move(h)) { startAccepting(); }
  ~KeepAliveHttpServer() override { shutdownAndJoin(); }

  int requests() const { return reqs_.load(); }

 private:
  void serve(int c) override {
    std::string buf;
    char chunk[4096];
    while (!stop_) {
      size_t end;
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{c, POLLIN, 0};
        int rc = ::poll(&p, 1, 100);
        if (stop_) break;
        if (rc <= 0) continue;
        ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
        if (n <= 0) {
          ::close(c);
          return;
        }
        buf.append(chunk, static_cast<size_t>(n));
      }
      if (stop_) break;
      std::string head = buf.substr(0, end + 4);
      buf.erase(0, end + 4);
      reqs_++;
      std::string out = h_(head);
      if (::send(c, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(c);
  }

  Handler h_;
  std::atomic<int> reqs_{0};
};

}  // namespace corvane::testing
