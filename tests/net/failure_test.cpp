// One failure class per layer, each read back from the wording the layer
// wrote, against real peers on loopback: a refused port, a silent one, a
// DNS server that says NXDOMAIN, one that says SERVFAIL, one that never
// answers, and a TLS server whose certificate nobody trusts.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <chrono>
#include <string>

#include "collect/loopback_servers.h"
#include "net/dial.h"
#include "net/failure.h"
#include "net/http.h"
#include "net/lookup.h"
#include "support/http_server.h"
#include "support/test_tls.h"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;
using corvane::testing::SilentTcpPort;
using corvane::testing::UdpResponder;

TEST(NetFailure, RefusalsAndResets) {
  struct Case {
    const char* err;
    bool want;
  } cases[] = {
      {"dial tcp 10.0.0.1:53: connect: connection refused", true},
      {"Connection REFUSED", true},
      {"conexão recusada", true},
      {"Conexão RECUSADA", true},
      {"read: connection reset by peer", true},
      {"No connection could be made because the target machine actively refused it", true},
      {"dial tcp 10.0.0.1:53: i/o timeout", false},
      {"no route to host", false},
      {"network is unreachable", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isConnRefused(c.err), c.want) << c.err;
  // Only A-Z fold: accented capitals are compared as they are.
  EXPECT_FALSE(containsFold("CONEXÃO", "conexão"));
  EXPECT_TRUE(containsFold("ReFuSeD", "refused"));
  EXPECT_FALSE(containsFold("short", "longer fragment"));
  EXPECT_TRUE(containsFold("abc", ""));
}

TEST(NetFailure, ClassFromWording) {
  struct Case {
    const char* err;
    Failure want;
  } cases[] = {
      {"", Failure::None},
      {"lookup outlook.office365.com: i/o timeout", Failure::DNSTimeout},
      {"dial tcp: lookup smtp.office365.com: i/o timeout", Failure::DNSTimeout},
      {"lookup x.test: no such host", Failure::NameNotFound},
      {"TLS handshake failed: dial tcp: lookup x.test: no such host", Failure::NameNotFound},
      {"lookup x.test on 1.1.1.1:53: server misbehaving", Failure::DNSServerFailure},
      {"dial tcp 10.0.0.1:443: connect: network is unreachable", Failure::NoRoute},
      {"dial tcp 10.0.0.1:443: connect: no route to host", Failure::NoRoute},
      {"address ::1: no suitable address found", Failure::NoRoute},
      // A resolver with no route to its server fails below DNS.
      {"lookup x.test: dial udp 192.0.2.53:53: connect: network is unreachable", Failure::NoRoute},
      {"dial tcp 10.0.0.1:445: connect: connection refused", Failure::TCPRefused},
      {"dial tcp 10.0.0.1:445: i/o timeout", Failure::TCPTimeout},
      // A host name that happens to hold "ssl" does not make a time-out TLS.
      {"dial tcp ssl.example.com:443: i/o timeout", Failure::TCPTimeout},
      {"tls: failed to verify certificate: x509: self-signed certificate", Failure::TLS},
      {"SSL certificate problem: unable to get local issuer certificate", Failure::TLS},
      {"HTTP 503", Failure::HTTPStatus},
      {"HTTP 404 Not Found", Failure::HTTPStatus},
      {"body sink refused the data", Failure::TCPRefused},
      {"something else", Failure::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyFailure(c.err), c.want) << c.err;
  EXPECT_EQ(lookupError("a.test", Failure::NameNotFound), "lookup a.test: no such host");
  EXPECT_EQ(lookupError("a.test", Failure::DNSTimeout, "1.1.1.1:53"), "lookup a.test on 1.1.1.1:53: i/o timeout");
  EXPECT_EQ(httpStatusError(503, "Service Unavailable"), "HTTP 503 Service Unavailable");
  EXPECT_EQ(httpStatusError(404, ""), "HTTP 404");
  EXPECT_EQ(failureName(Failure::DNSServerFailure), "dns_server_failure");
}

TEST(NetFailure, TCPRefusedAndSilent) {
  int closed = corvane::testing::closedTcpPort();
  Dialed refused = dial("tcp", "127.0.0.1", closed, 2s);
  EXPECT_EQ(refused.err, "dial tcp 127.0.0.1:" + std::to_string(closed) + ": connect: connection refused");
  EXPECT_EQ(refused.failure(), Failure::TCPRefused);

  SilentTcpPort silent;
  Dialed quiet = dial("tcp", "127.0.0.1", silent.port(), 300ms);
  EXPECT_EQ(quiet.err, "dial tcp 127.0.0.1:" + std::to_string(silent.port()) + ": i/o timeout");
  EXPECT_EQ(quiet.failure(), Failure::TCPTimeout);
}

// A DNS server that answers every question with the given response code
// and no records.
std::optional<std::string> rcodeAnswer(const std::string& q, char rcodeByte) {
  if (q.size() < 12) return std::nullopt;
  std::string r = q;
  r[2] = static_cast<char>(0x81);
  r[3] = rcodeByte;
  return r;
}

TEST(NetFailure, DNSClassesFromRealAnswers) {
  UdpResponder nx([](const std::string& q, const sockaddr_storage&) { return rcodeAnswer(q, '\x83'); });
  UdpResponder servfail([](const std::string& q, const sockaddr_storage&) { return rcodeAnswer(q, '\x82'); });
  UdpResponder silent([](const std::string&, const sockaddr_storage&) { return std::optional<std::string>{}; });
  struct Case {
    const char* name;
    int port;
    Failure want;
    const char* reason;
  } cases[] = {
      {"NXDOMAIN", nx.port(), Failure::NameNotFound, "no such host"},
      {"SERVFAIL", servfail.port(), Failure::DNSServerFailure, "server misbehaving"},
      {"silent", silent.port(), Failure::DNSTimeout, "i/o timeout"},
  };
  for (const auto& c : cases) {
    DNSQuery q{"127.0.0.1:" + std::to_string(c.port), 200ms, 1};
    for (int family : {AF_INET, AF_INET6}) {
      Lookup lk = lookupDNS("missing.test", family, q, Clock::now() + 1500ms);
      EXPECT_TRUE(lk.addrs.empty()) << c.name;
      EXPECT_EQ(lk.err, "lookup missing.test on " + q.servers + ": " + c.reason) << c.name;
      EXPECT_EQ(lk.failure(), c.want) << c.name;
    }
  }
}

TEST(NetFailure, SystemResolverLiteralsAndDeadline) {
  Lookup lit = lookupHost("::1", 443, AF_UNSPEC, SOCK_STREAM, Clock::now() + 1s);
  ASSERT_EQ(lit.addrs.size(), 1u);
  EXPECT_EQ(addrText(lit.addrs[0]), "[::1]:443");
  Lookup wrongFamily = lookupHost("127.0.0.1", 443, AF_INET6, SOCK_STREAM, Clock::now() + 1s);
  EXPECT_EQ(wrongFamily.failure(), Failure::NoRoute);
  Lookup late = lookupHost("localhost", 0, AF_UNSPEC, SOCK_STREAM, Clock::now() - 1s);
  EXPECT_EQ(late.err, "lookup localhost: i/o timeout");
  Lookup empty = lookupHost("", 0, AF_UNSPEC, SOCK_STREAM, Clock::now() + 1s);
  EXPECT_EQ(empty.err, "lookup : no such host");
}

// In a network namespace of its own (no route anywhere, loopback down) with
// a resolv.conf naming one IPv4 server, the system resolver gives up at once;
// the lookup says there is no route to the server instead of blaming it.
TEST(NetFailure, ResolverWithoutRouteIsNoRoute) {
  char conf[] = "/tmp/corvane-resolv-XXXXXX";
  int cfd = ::mkstemp(conf);
  ASSERT_GE(cfd, 0);
  const std::string text = "nameserver 192.0.2.53\noptions timeout:1 attempts:1\n";
  ASSERT_EQ(::write(cfd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(cfd);
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipefd[0]);
    std::string out;
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
      out = "skip: unshare";
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               ::mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      out = "skip: mount";
    } else {
      out = lookupHost("nowhere.test", 0, AF_UNSPEC, SOCK_STREAM, Clock::now() + 3s).err;
    }
    (void)!::write(pipefd[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  ::waitpid(pid, nullptr, 0);
  ::unlink(conf);
  if (got.rfind("skip: ", 0) == 0) GTEST_SKIP() << got << " (needs root)";
  EXPECT_EQ(got, "lookup nowhere.test: dial udp 192.0.2.53:53: connect: network is unreachable");
  EXPECT_EQ(classifyFailure(got), Failure::NoRoute);
}

TEST(NetFailure, UntrustedCertificateIsTLS) {
  corvane::testing::TestCA ca;
  corvane::testing::KeyCert kc = ca.issue({"127.0.0.1"}, 30, /*selfSigned=*/true);
  corvane::testing::HttpServer srv([](const corvane::testing::HttpRequest&) { return corvane::testing::HttpReply{200, "", {}, "ok"}; }, &kc);
  http::Request req;
  req.url = srv.url("/");
  req.timeout = 5s;
  http::Response r = http::perform(req);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(classifyFailure(r.error), Failure::TLS) << r.error;
}

TEST(NetFailure, HTTPClientSpeaksTheSameWords) {
  int closed = corvane::testing::closedTcpPort();
  http::Request req;
  req.url = "http://127.0.0.1:" + std::to_string(closed) + "/";
  req.timeout = 2s;
  http::Response r = http::perform(req);
  EXPECT_EQ(r.error, "dial tcp 127.0.0.1:" + std::to_string(closed) + ": connect: connection refused");

  SilentTcpPort silent;
  req.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  req.connectTimeout = 300ms;
  r = http::perform(req);
  EXPECT_EQ(r.error, "dial tcp 127.0.0.1:" + std::to_string(silent.port()) + ": i/o timeout");
  EXPECT_EQ(classifyFailure(r.error), Failure::TCPTimeout);
}

}  // namespace
}  // namespace corvane::net
