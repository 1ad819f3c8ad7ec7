#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "base/text.h"
#include "collect/hostpath.h"
#include "collect/web/connectivity.h"
#include "report/formatter.h"
#include "report/sections.h"
#include "support/http_server.h"
#include "support/raw_http_server.h"

namespace corvane {

using namespace std::chrono_literals;
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::closedPort;

// A DNS server on 127.0.0.1 (UDP, random port): answers A questions with
// `a` (and AAAA with nothing), or with garbage, or not at all. Given `tcp`,
// it also listens on TCP at the same port and answers A questions there
// with those addresses: a path whose UDP/53 answers are rewritten on the
// way while TCP/53 reaches the true resolver.
class FakeDNS {
 public:
  enum Mode { Answer, Garbage, Silent };
  FakeDNS(Mode m, std::vector<std::string> a = {}, std::optional<std::vector<std::string>> tcp = std::nullopt)
      : mode_(m), a_(std::move(a)), tcpA_(std::move(tcp)) {
    for (;;) {
      fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof addr;
      bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
      port_ = ntohs(addr.sin_port);
      if (!tcpA_) break;
      // The TCP side takes the same port number; try another when it is taken.
      lfd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (bind(lfd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(lfd_, 8) == 0) break;
      close(lfd_);
      close(fd_);
      lfd_ = -1;
    }
    thread_ = std::thread([this] { loop(); });
  }
  ~FakeDNS() {
    stop_ = true;
    thread_.join();
    close(fd_);
    if (lfd_ >= 0) close(lfd_);
    for (auto& c : conns_) close(c.fd);
  }
  int port() const { return port_; }
  int queries() const { return queries_; }
  int tcpQueries() const { return tcpQueries_; }

 private:
  struct Conn {
    int fd;
    std::string in;
  };
  // The answer to one query with `addrs` for A questions; nullopt when the
  // query is cut short.
  static std::optional<std::string> reply(const std::string& query, const std::vector<std::string>& addrs) {
    // Question: name labels, then type and class.
    size_t q = 12;
    while (q < query.size() && query[q] != 0) q += static_cast<uint8_t>(query[q]) + 1;
    q += 1;
    if (q + 4 > query.size()) return std::nullopt;
    int qtype = static_cast<uint8_t>(query[q]) << 8 | static_cast<uint8_t>(query[q + 1]);
    std::vector<std::string> answers = qtype == 1 ? addrs : std::vector<std::string>{};
    std::string out = query.substr(0, 2);
    out += std::string("\x81\x80\x00\x01", 4);
    out += static_cast<char>(0);
    out += static_cast<char>(answers.size());
    out += std::string(4, '\0');
    out += query.substr(12, q + 4 - 12);
    for (const auto& ip : answers) {
      in_addr ia{};
      inet_pton(AF_INET, ip.c_str(), &ia);
      out += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
      out.append(reinterpret_cast<char*>(&ia), 4);
    }
    return out;
  }
  void onDatagram() {
    char buf[512];
    sockaddr_storage from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 12) return;
    ++queries_;
    std::string query(buf, static_cast<size_t>(n)), out;
    if (mode_ == Silent) return;
    if (mode_ == Garbage) {
      out = query.substr(0, 2);  // the query's id, then junk
      out += std::string("\x81\x80\x00\x01\x00\x05\x00\x00\x00\x00\xff\xfe\x01", 13);
    } else if (auto r = reply(query, a_)) {
      out = *r;
    } else {
      return;
    }
    sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
  }
  // TCP messages carry a two-byte length; a client may send several
  // questions on one connection. False when the connection is done.
  bool onStream(Conn& c) {
    char buf[1024];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0) return false;
    c.in.append(buf, static_cast<size_t>(n));
    while (c.in.size() >= 2) {
      size_t len = static_cast<uint8_t>(c.in[0]) << 8 | static_cast<uint8_t>(c.in[1]);
      if (c.in.size() < 2 + len) break;
      std::string query = c.in.substr(2, len);
      c.in.erase(0, 2 + len);
      ++tcpQueries_;
      auto r = reply(query, *tcpA_);
      if (!r) return false;
      std::string framed{static_cast<char>(r->size() >> 8), static_cast<char>(r->size() & 0xff)};
      framed += *r;
      if (write(c.fd, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) return false;
    }
    return true;
  }
  void loop() {
    while (!stop_) {
      std::vector<pollfd> p{{fd_, POLLIN, 0}};
      if (lfd_ >= 0) p.push_back({lfd_, POLLIN, 0});
      for (const auto& c : conns_) p.push_back({c.fd, POLLIN, 0});
      if (poll(p.data(), p.size(), 50) <= 0) continue;
      if (p[0].revents) onDatagram();
      if (lfd_ >= 0 && p[1].revents) {
        int c = accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) conns_.push_back({c, ""});
      }
      size_t first = lfd_ >= 0 ? 2 : 1;
      std::vector<Conn> kept;
      for (size_t i = 0; i < conns_.size(); ++i) {
        if (p.size() > first + i && p[first + i].revents && !onStream(conns_[i])) close(conns_[i].fd);
        else kept.push_back(std::move(conns_[i]));
      }
      conns_ = std::move(kept);
    }
  }
  Mode mode_;
  std::vector<std::string> a_;
  std::optional<std::vector<std::string>> tcpA_;
  int fd_ = -1;
  int lfd_ = -1;
  int port_ = 0;
  std::vector<Conn> conns_;  // only the loop's thread touches these until it ends
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::atomic<int> tcpQueries_{0};
  std::thread thread_;
};

// The real system resolver, asked for "localhost" whatever the domain:
// the machine's hosts file answers 127.0.0.1, so no query leaves it. The
// public side asks the test's own server for the test domain.
DNSHijackOptions localOptions(int port) {
  DNSHijackOptions o;
  o.domain = "hijack.test";
  o.systemResolve = [](const std::string&, std::chrono::steady_clock::time_point deadline,
                       std::vector<std::string>& out) { return systemLookup("localhost", deadline, out); };
  o.publicServer = "127.0.0.1";
  o.publicPort = port;
  o.limit = 2s;
  o.attemptTimeout = 500ms;
  return o;
}

// ------------------------------------------------------------ captive portal

TEST(ConnCaptive, ResponsesAndTheirNotes) {
  struct Case {
    const char* name;
    HttpReply reply;
    bool detected;
    const char* note;
  } cases[] = {
      {"Open", HttpReply{204, "", {}, ""}, false, "internet aberta"},
      {"Redirect302", HttpReply{302, "", {{"Location", "http://portal.hotel/login"}}, ""}, true,
       "redirecionado para login (captive portal)"},
      {"Redirect307", HttpReply{307, "", {{"Location", "/x"}}, ""}, true, "redirecionado para login (captive portal)"},
      {"HTMLWithCharset", HttpReply{200, "", {{"Content-Type", "text/html; charset=utf-8"}}, "<html>"}, true,
       "resposta inesperada — possível captive portal"},
      {"PlainText", HttpReply{200, "", {{"Content-Type", "text/plain"}}, "ok"}, false, "resposta HTTP OK"},
      {"UpperCaseHTML", HttpReply{200, "", {{"Content-Type", "Text/HTML"}}, "ok"}, false, "resposta HTTP OK"},
      {"NotFound", HttpReply{404, "", {}, ""}, false, "resposta HTTP Not Found"},
      {"Unregistered", HttpReply{599, "Whatever", {}, ""}, false, "resposta HTTP "},
  };
  for (const auto& c : cases) {
    HttpServer srv([&](const HttpRequest&) { return c.reply; });
    auto r = detectCaptivePortal(srv.url("/generate_204"), 2s);
    EXPECT_EQ(r.Endpoint, srv.url("/generate_204"));
    EXPECT_EQ(r.Detected, c.detected) << c.name;
    EXPECT_EQ(r.Status, c.reply.status) << c.name;
    EXPECT_EQ(r.Note, c.note) << c.name;
    EXPECT_EQ(srv.requests().size(), 1u) << c.name << ": redirects are not followed";
  }
}

// A redirect whose head stalls until the time limit is no answer, so no
// portal.
TEST(ConnCaptive, StalledRedirectHeadIsNoAnswer) {
  testing::RawHttpServer srv({{"HTTP/1.1 302 Found\r\nLocation: http://portal/login\r\n", 5000}});
  auto r = detectCaptivePortal(srv.url("/generate_204"), 1s);
  EXPECT_FALSE(r.Detected);
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(startsWith(r.Note, "sem internet ou DNS falhou: ")) << r.Note;
}

TEST(ConnCaptive, NoAnswer) {
  auto r = detectCaptivePortal("http://127.0.0.1:" + std::to_string(closedPort()) + "/generate_204", 2s);
  EXPECT_FALSE(r.Detected);
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(startsWith(r.Note, "sem internet ou DNS falhou: ")) << r.Note;
  EXPECT_GT(r.Note.size(), std::string("sem internet ou DNS falhou: ").size());
}

TEST(ConnCaptive, DefaultEndpoint) {
  ConnectivityOptions o;
  EXPECT_EQ(o.captiveURL, "http://connectivitycheck.gstatic.com/generate_204");
}

// --------------------------------------------------------------- hosts file

TEST(ConnHosts, IsLoopback) {
  struct Case {
    const char* addr;
    bool want;
  } cases[] = {{"127.0.0.1", true},  {"127.0.1.1", true},   {"127.255.255.254", true}, {"::1", true},
               {"0.0.0.0", true},    {"::ffff:127.0.0.2", true}, {"10.0.0.5", false},  {"ff02::1", false},
               {"fe00::0", false},   {"::", false},         {"localhost", false},      {"127.1", false},
               {"", false},          {"0:0:0:0:0:0:0:1", true}};
  for (const auto& c : cases) EXPECT_EQ(isLoopback(c.addr), c.want) << c.addr;
}

TEST(ConnHosts, ParseLines) {
  std::string stock =
      "127.0.0.1\tlocalhost\n127.0.1.1\tmaquina\n::1 localhost ip6-localhost ip6-loopback\n"
      "# comentário 10.1.1.1 x\n\n   \n"
      // The IPv6 lines of a stock Debian or Ubuntu hosts file.
      "fe00::0 ip6-localnet\nff00::0 ip6-mcastprefix\nff02::1 ip6-allnodes\r\nff02::2\tip6-allrouters\n"
      "ff02::3 ip6-allhosts\n";
  EXPECT_TRUE(parseHostsText(stock).empty());

  auto mods = parseHostsText(stock + "10.0.0.5  intranet portal   # test \n0.0.0.0 ads.exemplo\n"
                                     "ff02::1 outro-nome\n192.168.0.9#sem nome\n203.0.113.7 só\t#\n");
  ASSERT_EQ(mods.size(), 4u);
  EXPECT_EQ(mods[0].IP, "10.0.0.5");
  EXPECT_EQ(mods[0].Hostname, "intranet");
  EXPECT_EQ(mods[0].Comment, "test");
  EXPECT_EQ(mods[1].Hostname, "portal");
  EXPECT_EQ(mods[1].Comment, "test");
  // A stock address under another name is somebody's edit.
  EXPECT_EQ(mods[2].IP, "ff02::1");
  EXPECT_EQ(mods[2].Hostname, "outro-nome");
  EXPECT_EQ(mods[3].IP, "203.0.113.7");
  EXPECT_EQ(mods[3].Hostname, "só");
  EXPECT_EQ(mods[3].Comment, "");
}

class ConnHostsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-hosts-XXXXXX";
    root_ = mkdtemp(tmpl);
    setFixtureRoot(root_);
  }
  void TearDown() override {
    setFixtureRoot("");
    std::filesystem::remove_all(root_);
  }
  void write(const std::string& text) {
    std::filesystem::create_directories(root_ + "/etc");
    std::ofstream(root_ + "/etc/hosts") << text;
  }
  std::string root_;
};

TEST_F(ConnHostsFile, ReadThroughTheFixtureRoot) {
  EXPECT_TRUE(parseHostsFile().empty());  // unreadable: nothing, no message
  write("127.0.0.1 localhost\n10.0.0.5 intranet portal # test\n");
  auto mods = parseHostsFile();
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[1].Hostname, "portal");
}

// ---------------------------------------------------------------- DNS hijack

TEST(ConnDNSHijack, AgreeingResolvers) {
  FakeDNS dns(FakeDNS::Answer, {"10.9.9.9", "127.0.0.1"});
  auto r = checkDNSHijack("192.0.2.53", localOptions(dns.port()));
  EXPECT_EQ(r.Domain, "hijack.test");
  EXPECT_EQ(r.ConfigDNSServer, "192.0.2.53");
  EXPECT_NE(std::find(r.IPsFromConfig.begin(), r.IPsFromConfig.end(), "127.0.0.1"), r.IPsFromConfig.end());
  EXPECT_EQ(r.IPsFromPublic, (std::vector<std::string>{"10.9.9.9", "127.0.0.1"}));
  EXPECT_TRUE(r.Match);
  EXPECT_EQ(r.Note, "DNS local e público concordam");
  EXPECT_GE(dns.queries(), 1);
}

TEST(ConnDNSHijack, DifferentAnswersAreFlagged) {
  FakeDNS dns(FakeDNS::Answer, {"10.9.9.9"});
  auto r = checkDNSHijack("", localOptions(dns.port()));
  EXPECT_EQ(r.IPsFromPublic, (std::vector<std::string>{"10.9.9.9"}));
  EXPECT_FALSE(r.Match);
  EXPECT_EQ(r.Note, "DNS configurado retornou IPs diferentes do DNS público — possível hijack/proxy");
}

// Something on the path answers every UDP/53 question with its own
// address, so the local and the public UDP answers agree; TCP/53 reaches
// the true resolver. Without TCP the check found them coherent.
TEST(ConnDNSHijack, RewrittenUdpAnswersAreToldByTcp) {
  struct Case {
    std::vector<std::string> udp;
    std::optional<std::vector<std::string>> tcp;
    bool intercepted;
  };
  const Case cases[] = {
      {{"127.0.0.1"}, std::vector<std::string>{"10.7.7.7", "10.7.7.8"}, true},
      // The same resolver over both paths (order may differ): nothing rewritten.
      {{"10.1.1.1", "127.0.0.1"}, std::vector<std::string>{"127.0.0.1", "10.1.1.1"}, false},
      // TCP/53 closed (refused): no verdict on interception, the UDP comparison stands.
      {{"127.0.0.1"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    FakeDNS dns(FakeDNS::Answer, c.udp, c.tcp);
    auto r = checkDNSHijack("", localOptions(dns.port()));
    SCOPED_TRACE(::testing::PrintToString(c.udp));
    EXPECT_EQ(r.IPsFromPublic, c.udp);
    EXPECT_TRUE(r.Match);
    EXPECT_EQ(r.Intercepted, c.intercepted);
    if (c.tcp) {
      EXPECT_EQ(r.IPsFromPublicTCP, *c.tcp);
      EXPECT_EQ(r.PublicTCPError, "");
      EXPECT_GE(dns.tcpQueries(), 1);
    } else {
      EXPECT_TRUE(r.IPsFromPublicTCP.empty());
      EXPECT_NE(r.PublicTCPError, "");
    }
    if (c.intercepted) {
      EXPECT_EQ(r.Note,
                "1.1.1.1 respondeu por UDP/53 com IPs diferentes dos que deu por TCP/53 — respostas DNS reescritas no "
                "caminho (interceptação de DNS)");
    }
  }
}

TEST(ConnDNSHijack, PublicLookupFailures) {
  FakeDNS garbage(FakeDNS::Garbage);
  FakeDNS silent(FakeDNS::Silent);
  FakeDNS empty(FakeDNS::Answer, {});
  for (FakeDNS* d : {&garbage, &silent, &empty}) {
    auto r = checkDNSHijack("", localOptions(d->port()));
    EXPECT_FALSE(r.IPsFromConfig.empty());
    EXPECT_TRUE(r.IPsFromPublic.empty());
    EXPECT_FALSE(r.Match);
    EXPECT_TRUE(startsWith(r.Note, "resolução pública 1.1.1.1 falhou: lookup hijack.test on 127.0.0.1:" +
                                       std::to_string(d->port()) + ": "))
        << r.Note;
  }
}

TEST(ConnDNSHijack, LocalLookupFailure) {
  DNSHijackOptions o = localOptions(closedPort());
  o.systemResolve = [](const std::string& host, std::chrono::steady_clock::time_point, std::vector<std::string>&) {
    return "lookup " + host + ": no such host";
  };
  auto r = checkDNSHijack("", o);
  EXPECT_EQ(r.Note, "resolução local falhou: lookup hijack.test: no such host");
  EXPECT_TRUE(r.IPsFromPublic.empty());
  EXPECT_FALSE(r.Match);
}

TEST(ConnDNSHijack, SystemLookupOfLocalhost) {
  std::vector<std::string> out;
  EXPECT_EQ(systemLookup("localhost", std::chrono::steady_clock::now() + 5s, out), "");
  EXPECT_NE(std::find(out.begin(), out.end(), "127.0.0.1"), out.end());
  // A limit already past answers at once with a time-out.
  std::vector<std::string> none;
  EXPECT_EQ(systemLookup("localhost", std::chrono::steady_clock::now() - 1s, none), "lookup localhost: i/o timeout");
}

TEST(ConnDNSHijack, DefaultsAreTheDoHHostAndOneDotOneDotOneDotOne) {
  DNSHijackOptions o;
  EXPECT_EQ(o.domain, "cloudflare-dns.com");
  EXPECT_EQ(o.publicServer, "1.1.1.1");
  EXPECT_EQ(o.publicPort, 53);
  EXPECT_EQ(o.limit, Duration(5s));
}

// ------------------------------------------------------------ three at once

TEST(ConnChecks, ThreeChecksFillTheirFields) {
  char tmpl[] = "/tmp/corvane-conn-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::filesystem::create_directories(root + "/etc");
  std::ofstream(root + "/etc/hosts") << "127.0.0.1 localhost\n10.0.0.5 intranet\n";
  setFixtureRoot(root);
  HttpServer portal([](const HttpRequest&) { return HttpReply{302, "", {{"Location", "/login"}}, ""}; });
  FakeDNS dns(FakeDNS::Answer, {"127.0.0.1"});
  ConnectivityOptions o;
  o.captiveURL = portal.url("/generate_204");
  o.captiveTimeout = 2s;
  o.dns = localOptions(dns.port());
  auto info = runConnectivityChecks({"192.0.2.1", "192.0.2.2"}, o);
  setFixtureRoot("");
  std::filesystem::remove_all(root);
  ASSERT_TRUE(info.CaptivePortal);
  EXPECT_TRUE(info.CaptivePortal->Detected);
  ASSERT_EQ(info.HostsMods.size(), 1u);
  EXPECT_EQ(info.HostsMods[0].Hostname, "intranet");
  ASSERT_TRUE(info.DNSHijack);
  EXPECT_EQ(info.DNSHijack->ConfigDNSServer, "192.0.2.1");
  EXPECT_TRUE(info.DNSHijack->Match);
}

}  // namespace
}  // namespace corvane
