#include "collect/netpath/hostreach_probe.h"

#include <gtest/gtest.h>

#include <chrono>

#include "collect/loopback_servers.h"
#include "base/text.h"
#include "collect/netpath/netpath.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using corvane::testing::closedTcpPort;
using corvane::testing::SilentTcpPort;
using corvane::testing::TcpListener;

TEST(SockHostReach, TargetCleanUp) {
  std::string huge(4000, 'h');
  struct Case {
    std::string in, host, port;
  } cases[] = {
      {"https://[fd00::1]:8443/x?y", "fd00::1", "8443"},
      {"https://intranet:3478/path?q=1", "intranet", "3478"},
      {"host:notaport", "host", "notaport"},
      {"", "", ""},
      {"   \t ", "", ""},
      {"  fileserver.local  ", "fileserver.local", ""},
      {"http://www.exemplo.com.br#frag", "www.exemplo.com.br", ""},
      {"www.exemplo.com.br?x=1", "www.exemplo.com.br", ""},
      {"fd00::1", "fd00::1", ""},
      {"[fd00::1]", "[fd00::1]", ""},
      {"10.1.2.3:445", "10.1.2.3", "445"},
      {":8080", "", "8080"},
      {"a://b://c/d", "b", ""},
      {huge, huge, ""},
      {"https://", "", ""},
      // Credentials in the URL are no part of the host.
      {"https://user:s3cret@intranet:8443/x", "intranet", "8443"},
      {"u:p@ss@10.1.2.3:445", "10.1.2.3", "445"},
  };
  for (const auto& c : cases) {
    CleanTarget t = cleanHostTarget(c.in);
    EXPECT_EQ(t.Host, c.host) << c.in.substr(0, 40);
    EXPECT_EQ(t.Port, c.port) << c.in.substr(0, 40);
  }
}

TEST(SockHostReach, ConnectionAddressAndLabels) {
  EXPECT_EQ(connectionAddress("fd00::1", 443), "[fd00::1]:443");
  EXPECT_EQ(connectionAddress("intranet", 3478), "intranet:3478");
  EXPECT_EQ(DefaultPorts, (std::vector<int>{443, 80, 22, 3389, 25, 465, 587, 143, 993, 110, 995, 135, 445, 389, 636}));
  EXPECT_EQ(portServiceLabel(587), "SMTP submission");
  EXPECT_EQ(portServiceLabel(139), "NetBIOS");
  EXPECT_EQ(portServiceLabel(3478), "");
}

TEST(SockHostReach, RefusalAndPrivateAddressRules) {
  struct Priv {
    const char* addr;
    bool want;
  } priv[] = {{"10.1.2.3", true},       {" 192.168.0.10 ", true}, {"172.16.0.1", true},   {"172.31.255.255", true},
              {"172.32.0.1", false},    {"100.64.0.1", true},     {"100.127.255.255", true}, {"100.128.0.1", false},
              {"fd00::1", true},        {"fc00::1", true},        {"fe80::1", false},     {"2001:db8::1", false},
              {"::ffff:10.0.0.1", true}, {"8.8.8.8", false},      {"intranet", false},    {"", false},
              {"10.1.2.3:80", false}};
  for (const auto& c : priv) EXPECT_EQ(isPrivateHost(c.addr), c.want) << c.addr;
}

HostReachResult rec(const char* host, const char* ip, int port, bool ping, std::vector<PortResult> ports) {
  HostReachResult r;
  r.Target = host;
  r.Host = host;
  r.ResolvedIP = ip;
  r.Port = port;
  r.PingOK = ping;
  r.PortResults = std::move(ports);
  for (const auto& p : r.PortResults) r.AnyPortOpen = r.AnyPortOpen || p.Open;
  return r;
}

TEST(SockHostReach, SummaryLines) {
  std::vector<VPNInfo> vpn(1);
  vpn[0].Product = "WireGuard";
  PortResult https{443, "HTTPS", true, 3, ""};
  PortResult ssh{22, "SSH", true, 2, ""};
  PortResult rdpClosed{3389, "RDP", false, 2000, "i/o timeout"};
  struct Case {
    const char* name;
    HostReachResult r;
    bool withVPN;
    const char* want;
  } cases[] = {
      {"open ports listed in result order", rec("intranet", "10.1.2.3", 0, true, {https, rdpClosed, ssh}), true,
       "Host intranet (10.1.2.3): alcançável — portas abertas: HTTPS/443, SSH/22"},
      {"literal host shows no parenthesis", rec("10.1.2.3", "10.1.2.3", 3389, true, {rdpClosed}), true,
       "Host 10.1.2.3: alcançável — porta 3389 fechada/sem resposta"},
      {"single open port", rec("intranet", "10.1.2.3", 443, false, {https}), false,
       "Host intranet (10.1.2.3): alcançável — porta 443 aberta"},
      {"private, unreachable, VPN up", rec("10.1.2.3", "10.1.2.3", 0, false, {rdpClosed}), true,
       "Host 10.1.2.3: NÃO alcançável. Host privado inalcançável com VPN ativa — verificar se a rota do host está "
       "incluída no túnel (split-tunnel pode excluí-lo)."},
      {"private, unreachable, no VPN", rec("10.1.2.3", "10.1.2.3", 0, false, {rdpClosed}), false,
       "Host 10.1.2.3: NÃO alcançável"},
      {"public, unreachable, VPN up", rec("x.example", "203.0.113.9", 0, false, {}), true,
       "Host x.example (203.0.113.9): NÃO alcançável"},
      {"port given, unreachable, VPN up", rec("intranet", "10.9.9.9", 8443, false, {}), true,
       "Host intranet (10.9.9.9): NÃO alcançável — porta 8443 fechada/sem resposta. Host privado inalcançável com "
       "VPN ativa — verificar se a rota do host está incluída no túnel (split-tunnel pode excluí-lo)."},
      {"ping only", rec("srv", "", 0, true, {rdpClosed}), false, "Host srv: alcançável"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(buildHostReachSummary(c.r, c.withVPN ? vpn : std::vector<VPNInfo>{}), c.want) << c.name;
}

TEST(SockHostReach, ProbeTCPOnLoopback) {
  TcpListener open;
  SilentTcpPort silent;
  int closed = closedTcpPort();
  PortResult a = probeTCP("127.0.0.1", open.port(), 1s);
  EXPECT_TRUE(a.Open);
  EXPECT_EQ(a.Error, "");
  EXPECT_EQ(a.Service, "TCP/" + std::to_string(open.port()));
  PortResult b = probeTCP("127.0.0.1", closed, 1s);
  EXPECT_FALSE(b.Open);
  EXPECT_EQ(b.Error, "connection refused");
  PortResult c = probeTCP("127.0.0.1", silent.port(), 300ms);
  EXPECT_FALSE(c.Open);
  EXPECT_EQ(c.Error, "i/o timeout");
  TcpListener open6(true);
  PortResult d = probeTCP("::1", open6.port(), 1s);
  EXPECT_TRUE(d.Open) << d.Error;
  PortResult e = probeTCP("127.0.0.1", 99999, 1s);
  EXPECT_EQ(e.Error, "invalid port");
}

TEST(SockHostReach, PortCheckKeepsPortOrder) {
  TcpListener open;
  SilentTcpPort silent;
  int closed = closedTcpPort();
  PortCheckResult r = RunPortCheck("http://127.0.0.1:9/ignored?q", {closed, open.port(), silent.port()}, 300ms);
  EXPECT_EQ(r.Host, "127.0.0.1");
  EXPECT_EQ(r.Resolved, "127.0.0.1");
  EXPECT_EQ(r.Error, "");
  ASSERT_EQ(r.Results.size(), 3u);
  EXPECT_EQ(r.Results[0].Port, closed);
  EXPECT_EQ(r.Results[0].Error, "connection refused");
  EXPECT_TRUE(r.Results[1].Open);
  EXPECT_EQ(r.Results[2].Error, "i/o timeout");

  PortCheckResult named = RunPortCheck("localhost", {open.port()}, 0s);  // non-positive limit: 1 s
  EXPECT_EQ(named.Resolved, "127.0.0.1");
  ASSERT_EQ(named.Results.size(), 1u);
  EXPECT_TRUE(named.Results[0].Open);

  for (const std::string blank : {"", "   ", "https:///path"}) {
    PortCheckResult e = RunPortCheck(blank, {}, 0s);
    EXPECT_EQ(e.Error, "host vazio") << blank;
    EXPECT_EQ(e.Host, blank);
    EXPECT_TRUE(e.Results.empty());
  }
}

TEST(SockHostReach, ReachOnLoopback) {
  TcpListener web;
  int closed = closedTcpPort();
  HostReachLimits lim{{closed}, 800ms, 1s};
  std::string target = "https://localhost:" + std::to_string(web.port()) + "/x?y";
  HostReachResult r = runHostReach(target, {}, lim);
  EXPECT_EQ(r.Target, target);
  EXPECT_EQ(r.Host, "localhost");
  EXPECT_EQ(r.Port, web.port());
  EXPECT_EQ(r.ResolvedIP, "127.0.0.1");
  EXPECT_EQ(r.DNSError, "");
  EXPECT_TRUE(r.PingOK);  // a refusal proves the host is up
  ASSERT_EQ(r.PortResults.size(), 1u);
  EXPECT_TRUE(r.AnyPortOpen);
  EXPECT_EQ(r.Summary, "Host localhost (127.0.0.1): alcançável — porta " + std::to_string(web.port()) + " aberta");

  TcpListener web6(true);
  HostReachResult v6 = runHostReach("[::1]:" + std::to_string(web6.port()), {}, lim);
  EXPECT_EQ(v6.Host, "::1");
  EXPECT_EQ(v6.ResolvedIP, "::1");
  EXPECT_TRUE(v6.AnyPortOpen);

  // A port that is not a number leaves Port 0 and uses the default list.
  HostReachResult nap = runHostReach("127.0.0.1:notaport", {}, {{closed}, 800ms, 200ms});
  EXPECT_EQ(nap.Port, 0);
  EXPECT_EQ(nap.PortResults.size(), DefaultPorts.size());

  HostReachResult blank = runHostReach("  ", {}, lim);
  EXPECT_EQ(blank.Error, "alvo vazio");
  EXPECT_EQ(blank.Summary, "Nenhum host informado.");
  EXPECT_EQ(blank.Target, "  ");
  EXPECT_TRUE(blank.PortResults.empty());
}

TEST(SockHostReach, LivenessTakesTheFirstAnswerAndTheBestFailure) {
  TcpListener web;
  SilentTcpPort silent;
  int closed = closedTcpPort();
  auto [ok, ms] = pingHostOnce("127.0.0.1", {silent.port(), web.port(), closed}, 200ms);
  EXPECT_TRUE(ok);
  (void)ms;
  auto [dead, best] = pingHostOnce("127.0.0.1", {silent.port(), silent.port()}, 200ms);
  EXPECT_FALSE(dead);
  EXPECT_GT(best, 0);
}

// Addresses and names beyond loopback are only tried inside a private
// network namespace, where nothing leaves the machine.
TEST(SockHostReach, UnreachablePrivateHostAndUnknownNameInIsolatedNamespace) {
  std::string out = corvane::testing::runInNetns([] {
    std::vector<VPNInfo> vpn(1);
    HostReachLimits lim{{443, 80, 445, 22}, 300ms, 300ms};
    HostReachResult a = runHostReach("10.1.2.3", vpn, lim);
    HostReachResult b = runHostReach("10.1.2.3", {}, lim);
    HostReachResult c = runHostReach("https://nohost.invalid:8443/", vpn, lim);
    HostReachResult d = runHostReach(std::string(4000, 'x'), {}, lim);
    return a.Summary + "\n" + std::to_string(a.PingOK) + std::to_string(a.AnyPortOpen) + "\n" + b.Summary + "\n" +
           c.Summary + "\n" + (c.DNSError.empty() ? "nodnserr" : "dnserr") + "\n" +
           (c.PortResults.size() == 1 && !c.PortResults[0].Open ? "oneclosed" : "bad") + "\n" + d.Summary;
  });
  auto lines = split(out, "\n");
  ASSERT_EQ(lines.size(), 7u) << out;
  EXPECT_EQ(lines[0],
            "Host 10.1.2.3: NÃO alcançável. Host privado inalcançável com VPN ativa — verificar se a rota do host está "
            "incluída no túnel (split-tunnel pode excluí-lo).");
  EXPECT_EQ(lines[1], "00");
  EXPECT_EQ(lines[2], "Host 10.1.2.3: NÃO alcançável");
  EXPECT_EQ(lines[3], "Host nohost.invalid: NÃO alcançável — porta 8443 fechada/sem resposta");
  EXPECT_EQ(lines[4], "dnserr");
  EXPECT_EQ(lines[5], "oneclosed");
  EXPECT_EQ(lines[6], "Host " + std::string(4000, 'x') + ": NÃO alcançável");
}

}  // namespace
}  // namespace corvane
