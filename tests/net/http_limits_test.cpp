// Replies without bounds: whatever a server streams, the client keeps at
// most its cap (counted after decompression) and gives up on endless headers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "net/http.h"

namespace corvane {
namespace {

// A loopback server that answers every connection with `head` and then
// repeats `chunk` until the client goes away (or 20 s pass).
class Streamer {
 public:
  Streamer(std::string head, std::string chunk) : head_(std::move(head)), chunk_(std::move(chunk)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t l = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    th_ = std::thread([this] { loop(); });
  }
  ~Streamer() {
    stop_ = true;
    th_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      char buf[4096];
      (void)!::read(c, buf, sizeof buf);  // the request; its content does not matter
      bool ok = ::send(c, head_.data(), head_.size(), MSG_NOSIGNAL) >= 0;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (ok && !stop_ && !chunk_.empty() && std::chrono::steady_clock::now() < until)
        ok = ::send(c, chunk_.data(), chunk_.size(), MSG_NOSIGNAL) >= 0;
      ::close(c);
    }
  }
  std::string head_, chunk_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread th_;
};

// 256 MiB of zeros, gzip-compressed (about 250 KB): a decompression bomb.
std::string gzipBomb() {
  std::string out;
  FILE* p = ::popen("head -c 268435456 /dev/zero | gzip -c -1", "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(HttpLimits, EndlessAndBombBodiesStopAtTheCapEndlessHeadersFail) {
  const std::string bomb = gzipBomb();
  ASSERT_GT(bomb.size(), 1000u);
  ASSERT_LT(bomb.size(), 2u << 20);
  const std::string bombHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                               std::to_string(bomb.size()) + "\r\n\r\n" + bomb;
  struct Case {
    const char* name;
    std::string head, chunk;
    long long maxBody;  // -1 = the client's default
    bool discard;
    bool ok;
    long long kept;     // body bytes kept (or counted, when discarded)
  } cases[] = {
      {"endless body, default cap", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", std::string(65536, 'e'),
       -1, false, true, 4 << 20},
      {"endless chunked body, caller's cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
       "10000\r\n" + std::string(65536, 'c') + "\r\n", 100000, false, true, 100000},
      {"gzip bomb, default cap", bombHead, "", -1, false, true, 4 << 20},
      {"gzip bomb, caller's cap", bombHead, "", 1 << 20, false, true, 1 << 20},
      {"gzip bomb, counted not kept", bombHead, "", 8 << 20, true, true, 8 << 20},
      {"endless headers", "HTTP/1.1 200 OK\r\n", "X-Pad: " + std::string(1000, 'h') + "\r\n", -1, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Streamer srv(c.head, c.chunk);
    http::Request r;
    r.url = srv.url();
    r.timeout = std::chrono::seconds(30);
    r.maxBody = c.maxBody;
    r.discardBody = c.discard;
    http::Response resp = http::perform(r);
    EXPECT_EQ(resp.ok(), c.ok) << resp.error;
    if (!c.ok) {
      EXPECT_EQ(resp.error, "response headers exceed 262144 bytes");
      EXPECT_LE(resp.headers.size(), 300u);
      continue;
    }
    if (c.discard) {
      EXPECT_EQ(resp.bodyBytes, c.kept);
      EXPECT_TRUE(resp.body.empty());
    } else {
      EXPECT_TRUE(resp.truncated);
      EXPECT_EQ(static_cast<long long>(resp.body.size()), c.kept);
    }
  }
}

}  // namespace
}  // namespace corvane
