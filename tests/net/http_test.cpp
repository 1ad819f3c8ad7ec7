#include "net/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "support/http_server.h"
#include "support/raw_http_server.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::RawHttpServer;
using testing::RawStep;

TEST(HttpClient, GetSendsUserAgentOnlyWhenAsked) {
  HttpServer srv([](const HttpRequest&) { return HttpReply{200, "", {{"X-A", "1"}}, "hello"}; });
  http::Request r;
  r.url = srv.url("/x?y=1");
  r.userAgent = "ORVELTA-Corvane/1.0";
  auto resp = http::perform(r);
  ASSERT_TRUE(resp.ok()) << resp.error;
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.reason, "OK");
  EXPECT_EQ(resp.body, "hello");
  EXPECT_EQ(resp.header("x-a"), "1");
  r.userAgent.reset();
  ASSERT_TRUE(http::perform(r).ok());
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/x?y=1");
  EXPECT_EQ(reqs[0].header("User-Agent"), "ORVELTA-Corvane/1.0");
  EXPECT_EQ(reqs[1].header("User-Agent"), "");
}

TEST(HttpClient, BodyCapStopsReadingWithoutError) {
  HttpServer srv([](const HttpRequest&) { return HttpReply{200, "", {}, std::string(100000, 'a')}; });
  http::Request r;
  r.url = srv.url();
  r.maxBody = 1000;
  auto resp = http::perform(r);
  ASSERT_TRUE(resp.ok()) << resp.error;
  EXPECT_EQ(resp.body.size(), 1000u);
  EXPECT_TRUE(resp.truncated);
}

TEST(HttpClient, BrokenBodyKeepsStatusAndByteCount) {
  HttpReply rep{200, "", {}, std::string(5000, 'b')};
  rep.declaredLength = 10000;  // connection closes early
  HttpServer srv([rep](const HttpRequest&) { return rep; });
  http::Request r;
  r.url = srv.url();
  r.discardBody = true;
  auto resp = http::perform(r);
  EXPECT_FALSE(resp.ok());
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.bodyBytes, 5000);
  EXPECT_TRUE(resp.body.empty());
}

TEST(HttpClient, RedirectsFollowedOrReturned) {
  HttpServer srv([](const HttpRequest& q) {
    if (q.target == "/a") return HttpReply{302, "", {{"Location", "/b"}}, ""};
    return HttpReply{200, "", {}, "final"};
  });
  http::Request r;
  r.url = srv.url("/a");
  auto resp = http::perform(r);
  EXPECT_EQ(resp.body, "final");
  r.followRedirects = false;
  resp = http::perform(r);
  EXPECT_EQ(resp.status, 302);
  EXPECT_EQ(resp.reason, "Found");
  EXPECT_EQ(resp.location, "/b");
}

// An exchange that ended in an error is no response, whatever status line
// went by: the callers test the status, and a stalled head must not read as
// "200".
TEST(HttpClient, FailedExchangeCarriesNoStatus) {
  struct Case {
    const char* name;
    std::vector<RawStep> script;
    bool repeatLast;
    bool follow;
  };
  std::vector<Case> cases = {
      {"status line then stall", {{"HTTP/1.1 200 OK\r\n", 5000}}, false, true},
      {"status line then one byte a second",
       {{"HTTP/1.1 200 OK\r\n", 0}, {"X", 1000}},
       true,
       true},
      {"endless headers", {{"HTTP/1.1 200 OK\r\n", 0}, {"X-Pad: aaaaaaaaaaaaaaaaaaaaaaaa\r\n", 1}}, true, true},
      {"503 status line only", {{"HTTP/1.1 503 Service Unavailable\r\n", 5000}}, false, true},
      {"302 head stalls, not followed", {{"HTTP/1.1 302 Found\r\nLocation: /x\r\n", 5000}}, false, false},
      {"redirect loop",
       {{"HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n", 0}},
       false,
       true},
  };
  for (const auto& c : cases) {
    RawHttpServer srv(c.script, c.repeatLast);
    http::Request r;
    r.url = srv.url("/loop");
    r.timeout = std::chrono::milliseconds(1500);
    r.followRedirects = c.follow;
    r.maxRedirects = 3;
    auto resp = http::perform(r);
    EXPECT_FALSE(resp.ok()) << c.name;
    EXPECT_EQ(resp.status, 0) << c.name << ": " << resp.error;
    EXPECT_TRUE(resp.headers.empty()) << c.name;
  }
}

// A complete head whose body then stalls is an answer: the redirect a
// captive portal sends is judged by its head alone.
TEST(HttpClient, CompleteHeadKeepsStatusWhenBodyStalls) {
  RawHttpServer srv({{"HTTP/1.1 302 Found\r\nLocation: /login\r\nContent-Length: 100\r\n\r\nab", 5000}});
  http::Request r;
  r.url = srv.url();
  r.timeout = std::chrono::milliseconds(800);
  r.followRedirects = false;
  auto resp = http::perform(r);
  EXPECT_FALSE(resp.ok());
  EXPECT_EQ(resp.status, 302);
  EXPECT_EQ(resp.location, "/login");
}

TEST(HttpClient, TimeoutAndCancellation) {
  HttpReply slow{200, "", {}, "late"};
  slow.delayMs = 3000;
  HttpServer srv([slow](const HttpRequest&) { return slow; });
  http::Request r;
  r.url = srv.url();
  r.timeout = std::chrono::milliseconds(200);
  EXPECT_FALSE(http::perform(r).ok());

  std::stop_source src;
  http::Request c;
  c.url = srv.url();
  c.stop = src.get_token();
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    src.request_stop();
  });
  auto resp = http::perform(c);
  t.join();
  EXPECT_EQ(resp.error, "context canceled");
}

// An upload cut short in a session is abandoned: the connection is reset
// and the unsent rest of the body the kernel holds is dropped. An orderly
// close would still deliver all of it, which on a slow uplink keeps the
// line busy for seconds after the caller stopped.
TEST(HttpClient, AStoppedSessionUploadResetsItsConnection) {
  int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(lfd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(::listen(lfd, 1), 0);
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::stop_source stop;
  int lastErrno = 0;
  long long got = 0, last = 1;
  std::thread server([&] {
    int fd = ::accept(lfd, nullptr, nullptr);
    if (fd < 0) return;
    // Reads nothing until the client has given up, so the body waits in
    // the kernel's buffers.
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char buf[65536];
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      last = n;
      if (n <= 0) {
        lastErrno = n < 0 ? errno : 0;
        break;
      }
      got += n;
    }
    ::close(fd);
  });
  http::Session session;
  http::Request r;
  r.method = "POST";
  r.url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/__up";
  r.timeout = std::chrono::seconds(10);
  r.stop = stop.get_token();
  http::TransferHooks hooks;
  hooks.generatedBody = 1LL << 30;
  long long handed = 0;
  hooks.onSent = [&](long long n) { handed = n; };
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  auto resp = http::perform(r, &session, hooks);
  stopper.join();
  server.join();
  ::close(lfd);
  EXPECT_FALSE(resp.ok());
  EXPECT_EQ(last, -1) << "the peer saw an orderly end after " << got << " of " << handed << " bytes";
  EXPECT_EQ(lastErrno, ECONNRESET);
}

TEST(HttpClient, TlsTrustFollowsSslCertFile) {
  testing::TestCA ca;
  auto leaf = ca.issue({"127.0.0.1"});
  HttpServer srv([](const HttpRequest&) { return HttpReply{204, "", {}, ""}; }, &leaf);
  http::Request r;
  r.url = srv.url();
  const char* old = std::getenv("SSL_CERT_FILE");
  std::string saved = old ? old : "";
  setenv("SSL_CERT_FILE", "/nonexistent/ca.pem", 1);
  EXPECT_FALSE(http::perform(r).ok());
  setenv("SSL_CERT_FILE", ca.caFile().c_str(), 1);
  auto resp = http::perform(r);
  EXPECT_TRUE(resp.ok()) << resp.error;
  EXPECT_EQ(resp.status, 204);
  EXPECT_GT(resp.timings.tlsDone.count(), 0);
  if (old) setenv("SSL_CERT_FILE", saved.c_str(), 1);
  else unsetenv("SSL_CERT_FILE");
  r.verifyTLS = false;
  EXPECT_TRUE(http::perform(r).ok());
}

TEST(HttpClient, QueryEscape) {
  EXPECT_EQ(http::queryEscape("https://a.b/c d?e=f&g"), "https%3A%2F%2Fa.b%2Fc+d%3Fe%3Df%26g");
}

}  // namespace
}  // namespace corvane
