#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "collect/loopback_servers.h"
#include "collect/netpath/netpath.h"
#include "collect/netpath/netpath_test_util.h"
#include "collect/netpath/ping_dns_tcp.h"

namespace corvane {
namespace {

using testutil::ScopedPath;
using testutil::TempDir;

// A fake ping that answers per host from fixtures and logs its calls.
class PingRun : public ::testing::Test {
 protected:
  void fake(const std::string& body) {
    dir_.write("bin/ping", "#!/bin/sh\necho \"$LC_ALL $*\" >> " + dir_.path() + "/calls.log\n" + body + "\n", true);
  }
  std::string fx(const std::string& name) {
    return std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/netpath/" + name;
  }
  TempDir dir_;
};

TEST_F(PingRun, EveryTargetRunsConcurrentlyAndKeepsItsSlot) {
  // Each fake ping waits until all eight have started: run one after the
  // other, the first would give up and fail.
  fake("host=\"$5\"\ntouch " + dir_.path() + "/started.$host\n"
       "i=0; while [ $(ls " + dir_.path() + " | grep -c '^started') -lt 8 ]; do\n"
       "  i=$((i+1)); [ $i -gt 300 ] && exit 1; sleep 0.1; done\n"
       "case \"$host\" in\n"
       "  8.8.8.8) cat " + fx("ping_partial_loss.txt") + "; exit 1;;\n"
       "  10.9.9.9) cat " + fx("ping_loss_total.txt") + "; exit 1;;\n"
       "  *) echo \"time=$(printf %s \"$host\" | wc -c) ms\"; echo '20 packets transmitted, 20 received';;\n"
       "esac");
  ScopedPath path(dir_.path() + "/bin", true);
  auto res = RunPingTests("10.9.9.9", {"ns1", "ns22", "ns333"});
  ASSERT_EQ(res.size(), 8u);
  const char* labels[] = {"Gateway",   "DNS Primário", "DNS Secundário",  "Google DNS",
                          "Cloudflare DNS", "Outlook 365",  "Microsoft Teams", "Azure AD"};
  const char* targets[] = {"10.9.9.9", "ns1", "ns22", "8.8.8.8", "1.1.1.1", "outlook.office365.com",
                           "teams.microsoft.com", "login.microsoftonline.com"};
  for (size_t i = 0; i < res.size(); ++i) {
    EXPECT_EQ(res[i].Label, labels[i]);
    EXPECT_EQ(res[i].Target, targets[i]);
    EXPECT_EQ(res[i].Error, "") << i;
  }
  EXPECT_EQ(res[0].LossPct, 100);
  EXPECT_EQ(res[1].AvgMs, 3);
  EXPECT_EQ(res[2].AvgMs, 4);
  EXPECT_EQ(res[3].Sent, 20);
  EXPECT_EQ(res[3].Recv, 17);  // non-zero exit, output still read
  EXPECT_EQ(res[3].LossPct, 15);
  EXPECT_EQ(res[5].AvgMs, 21);
  std::string log = testutil::netpathFixtureAbs(dir_.path() + "/calls.log");
  EXPECT_NE(log.find("C -c 20 -W 3 8.8.8.8\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ns333"), std::string::npos) << "a third DNS server is not pinged";
}

TEST_F(PingRun, StandardErrorIsNotRead) {
  fake("echo 'time=99.0 ms' >&2; echo '20 packets transmitted, 20 received'; echo 'time=5.0 ms'");
  ScopedPath path(dir_.path() + "/bin", true);
  PingResult r = runPing("h", "L");
  EXPECT_EQ(r.AvgMs, 5);
  EXPECT_EQ(r.Sent, 20);
}

// When ping stops before measuring, its own words on standard error are the
// error (hints of the form "ping: => ..." skipped); a network reason is
// never taken for a ping that could not run.
TEST_F(PingRun, FailureKeepsPingsOwnReason) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"echo 'ping: h: Name or service not known' >&2; exit 2", "ping: h: Name or service not known"},
      {"echo 'ping: connect: Network is unreachable' >&2; exit 2", "ping: connect: Network is unreachable"},
      {"exit 2", "exit status 2"},
      {"echo 'ping: sendmsg: Operation not permitted' >&2; exit 2", "ping: sendmsg: Operation not permitted"},
  };
  for (const auto& c : cases) {
    fake(c.script);
    ScopedPath path(dir_.path() + "/bin", true);
    PingResult r = runPing("h", "L");
    EXPECT_EQ(r.Error, c.error) << c.script;
    EXPECT_EQ(r.PingError, "") << c.script;
    EXPECT_EQ(r.Method, "") << c.script;
    EXPECT_EQ(r.LossPct, 0) << c.script;
    EXPECT_EQ(r.Sent, 0) << c.script;
  }
}

TEST(PingCouldNotRun, MachineRulesAreNotNetworkFaults) {
  EXPECT_TRUE(pingCouldNotRun("ping: socket: Operation not permitted"));
  EXPECT_TRUE(pingCouldNotRun("ping: socket: Permission denied"));
  EXPECT_TRUE(pingCouldNotRun("exec: \"ping\": executable file not found in $PATH"));
  EXPECT_TRUE(pingCouldNotRun("fork/exec /bin/ping: permission denied"));
  // A firewall rule refusing the send is the network path's answer.
  EXPECT_FALSE(pingCouldNotRun("ping: sendmsg: Operation not permitted"));
  EXPECT_FALSE(pingCouldNotRun("ping: connect: Network is unreachable"));
  EXPECT_FALSE(pingCouldNotRun("exit status 2"));
}

// Without ping (none on PATH) and with the ICMP socket closed to this
// group, every target is measured by TCP connects, and what could not be
// measured says why. All addresses live in the test's own namespace.
TEST(PingNamespace, WithoutPingTcpConnectsStandIn) {
  const std::string setup = testutil::kSwallowingPeerSetup + R"(
ip addr add 8.8.8.8/32 dev lo
grep -q '^\(65534\|1\)[[:space:]]0$' /proc/sys/net/ipv4/ping_group_range
D=$(mktemp -d)
printf '127.0.0.1 localhost\n' > $D/hosts
: > $D/resolv.conf
mount --bind $D/hosts /etc/hosts
mount --bind $D/resolv.conf /etc/resolv.conf
)";
  testutil::TempDir empty;
  auto out = testutil::inNetNamespace(
      setup,
      [&] {
        ScopedPath path(empty.path(), false);
        return toJSON(RunPingTests("10.9.0.2", {"8.8.8.8", "192.0.2.1"}, {{"unknown.invalid", "Nome"}}), 0);
      },
      true);
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  auto j = nlohmann::json::parse(*out);
  ASSERT_EQ(j.size(), 4u);
  for (const auto& r : j) EXPECT_EQ(r["PingError"], "exec: \"ping\": executable file not found in $PATH") << r;
  // The gateway swallows every SYN on the three ports tried: measured lost.
  EXPECT_EQ(j[0]["Method"], "tcp");
  EXPECT_EQ(j[0]["Sent"], 3);
  EXPECT_EQ(j[0]["Recv"], 0);
  EXPECT_EQ(j[0]["LossPct"], 100);
  EXPECT_EQ(j[0]["Error"], "");
  // 8.8.8.8 refuses port 443 at once: a refusal is an answer.
  EXPECT_EQ(j[1]["Method"], "tcp/443");
  EXPECT_EQ(j[1]["Sent"], 10);
  EXPECT_EQ(j[1]["Recv"], 10);
  EXPECT_EQ(j[1]["LossPct"], 0);
  EXPECT_GT(j[1]["AvgMs"].get<double>(), 0);
  EXPECT_EQ(j[1]["Error"], "");
  // No route, and a name that does not resolve: nothing measured, said why.
  EXPECT_EQ(j[2]["Error"], "dial tcp 192.0.2.1:443: connect: network is unreachable");
  EXPECT_FALSE(j[2].contains("Method")) << j[2];
  EXPECT_NE(j[3]["Error"].get<std::string>().find("lookup unknown.invalid"), std::string::npos) << j[3];
  EXPECT_FALSE(j[3].contains("Method")) << j[3];
}

TEST_F(PingRun, ReplayRunsThePingsWithoutWaitingForTheInterval) {
  fake("echo '20 packets transmitted, 20 received'; echo 'time=10.0 ms'");
  ScopedPath path(dir_.path() + "/bin", true);
  std::vector<std::chrono::seconds> slept;
  ReplayHooks hooks;
  hooks.sleep = [&](std::chrono::seconds s) { slept.push_back(s); };
  ReplayInfo r = RunReplay(3, 0, "", {"9.9.9.9"}, "https://www.exemplo.com.br", hooks);
  EXPECT_EQ(r.Iterations, 3);
  EXPECT_EQ(r.IntervalSec, 30);
  ASSERT_EQ(r.Samples.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.Samples[i].Index, i + 1);
    ASSERT_EQ(r.Samples[i].PingResults.size(), 6u);
    EXPECT_EQ(r.Samples[i].PingResults[0].Label, "DNS Primário");
    EXPECT_EQ(r.Samples[i].PingResults[0].AvgMs, 10);
    EXPECT_FALSE(r.Samples[i].URLTest.has_value()) << "no URL test is plugged in";
  }
  EXPECT_EQ(slept, (std::vector<std::chrono::seconds>(2, std::chrono::seconds(30))));
}

// ------------------------------------------------------------ namespaces

// Six targets against the real ping: the five fixed ones answer from the
// loopback (names through a test /etc/hosts), the first DNS server sits
// behind a link that drops everything.
const char* kNamespaceSetup = R"(
ip link set lo up
ip addr add 8.8.8.8/32 dev lo
ip addr add 1.1.1.1/32 dev lo
ip link add v0 type veth peer name v1
ip addr add 10.9.0.1/24 dev v0
ip link set v0 up
ip link set v1 up
ip neigh add 10.9.0.2 lladdr 02:00:00:00:00:99 dev v0 nud permanent
ip -6 addr add 2001:db8:9::1/64 dev v0 nodad
ip -6 neigh add 2001:db8:9::2 lladdr 02:00:00:00:00:99 dev v0 nud permanent
D=$(mktemp -d)
printf '127.0.0.1 localhost\n127.0.0.2 outlook.office365.com\n127.0.0.3 teams.microsoft.com\n127.0.0.4 login.microsoftonline.com\n2001:db8:9::2 dual.test\n127.0.0.1 dual.test\n' > $D/hosts
: > $D/resolv.conf
mount --bind $D/hosts /etc/hosts
mount --bind $D/resolv.conf /etc/resolv.conf
)";

TEST(PingNamespace, SixTargetsRunInParallelWithRealPing) {
  auto out = testutil::inNetNamespace(
      kNamespaceSetup,
      [] {
        auto start = std::chrono::steady_clock::now();
        auto res = RunPingTests("", {"10.9.0.2"});
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return "wall=" + std::to_string(ms.count()) + " ms\n" + toJSON(res, 0);
      },
      true);
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  std::printf("RunPingTests %s", out->substr(0, out->find('\n') + 1).c_str());
  auto j = nlohmann::json::parse(out->substr(out->find('\n') + 1));
  ASSERT_EQ(j.size(), 6u);
  EXPECT_EQ(j[0]["Label"], "DNS Primário");
  EXPECT_EQ(j[0]["Sent"], 20);
  EXPECT_EQ(j[0]["Recv"], 0);
  EXPECT_EQ(j[0]["LossPct"], 100);
  for (size_t i = 1; i < 6; ++i) {
    EXPECT_EQ(j[i]["Error"], "") << j[i];
    EXPECT_EQ(j[i]["Sent"], 20) << j[i];
    EXPECT_EQ(j[i]["Recv"], 20) << j[i];
    EXPECT_EQ(j[i]["LossPct"], 0) << j[i];
    EXPECT_GT(j[i]["AvgMs"].get<double>(), 0) << j[i];
  }
}

TEST(DnsNamespace, ResolvesFromHostsFileAndFailsForUnknownName) {
  auto out = testutil::inNetNamespace(
      kNamespaceSetup, [] { return toJSON(RunDNSTests({"outlook.office365.com", "unknown.invalid"}), 0); }, true);
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  auto j = nlohmann::json::parse(*out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["Domain"], "outlook.office365.com");
  EXPECT_EQ(j[0]["Fails"], 0);
  EXPECT_EQ(j[0]["Attempts"], 5);
  EXPECT_EQ(j[0]["LastIP"], "127.0.0.2");
  EXPECT_EQ(j[1]["Fails"], 5);
  EXPECT_EQ(j[1]["Attempts"], 5);
  EXPECT_EQ(j[1]["LastIP"], "");
  EXPECT_EQ(j[1]["AvgMs"], 0);
}

// A resolver on 127.0.0.1:53 as the system resolver reaches it: "ok.test"
// has one A record, "missing.test" does not exist (NXDOMAIN), "broken.test"
// gets SERVFAIL, anything else is never answered.
std::optional<std::string> dnsAnswer(const std::string& q) {
  auto parsed = corvane::testing::dnsQuestion(q);
  if (!parsed) return std::nullopt;
  const auto& [name, i] = *parsed;
  const bool a = q[i + 1] == 0 && q[i + 2] == 1;
  std::string flags;
  bool answer = false;
  if (name == "ok.test") {
    flags = std::string("\x81\x80", 2);
    answer = a;
  } else if (name == "missing.test") {
    flags = std::string("\x81\x83", 2);
  } else if (name == "broken.test") {
    flags = std::string("\x81\x82", 2);
  } else {
    return std::nullopt;
  }
  std::string r = q.substr(0, 2) + flags + std::string("\x00\x01\x00", 3) + static_cast<char>(answer ? 1 : 0) +
                  std::string(4, '\0') + q.substr(12, i + 5 - 12);
  if (answer) r += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x07", 16);
  return r;
}

// The resolver's answer decides the class: a name it says does not exist is
// told apart from a resolver that fails or stays silent.
TEST(DnsNamespace, NameNotFoundIsToldApartFromAFailingResolver) {
  const char* setup = R"(
ip link set lo up
D=$(mktemp -d)
printf '127.0.0.1 localhost\n' > $D/hosts
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > $D/resolv.conf
mount --bind $D/hosts /etc/hosts
mount --bind $D/resolv.conf /etc/resolv.conf
)";
  auto out = testutil::inNetNamespace(
      setup,
      [] {
        corvane::testing::UdpResponder dns(
            [](const std::string& q, const sockaddr_storage&) { return dnsAnswer(q); }, false, 53);
        return toJSON(RunDNSTests({"ok.test", "missing.test", "broken.test", "mute.test"}), 0);
      },
      true);
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  auto j = nlohmann::json::parse(*out);
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j[0]["LastIP"], "127.0.0.7");
  EXPECT_FALSE(j[0].contains("FailureClass")) << j[0];
  const char* classes[] = {"name_not_found", "dns_server_failure", "dns_timeout"};
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(j[i]["Fails"], 5) << j[i];
    EXPECT_EQ(j[i]["FailureClass"], classes[i - 1]) << j[i];
  }
}

int listenOn(const char* addr, int family, int* port) {
  int fd = socket(family, SOCK_STREAM, 0);
  sockaddr_storage ss{};
  socklen_t len;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    in->sin_family = AF_INET;
    inet_pton(AF_INET, addr, &in->sin_addr);
    len = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
    in6->sin6_family = AF_INET6;
    inet_pton(AF_INET6, addr, &in6->sin6_addr);
    len = sizeof(sockaddr_in6);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 16) != 0) return -1;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  *port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                  : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return fd;
}

TEST(TcpNamespace, OpenRefusedTimedOutAndUnknown) {
  auto out = testutil::inNetNamespace(
      kNamespaceSetup,
      [] {
        int open4 = 0, open6 = 0, closed = 0;
        int l4 = listenOn("127.0.0.1", AF_INET, &open4);
        int l6 = listenOn("::1", AF_INET6, &open6);
        int c = listenOn("127.0.0.1", AF_INET, &closed);
        close(c);  // nothing listens there any more
        if (l4 < 0 || l6 < 0) return std::string("SETUP FAILED: listen");
        auto res = RunTCPTests({{"127.0.0.1", open4, "open v4"},
                                {"::1", open6, "open v6"},
                                {"outlook.office365.com", open4, "by name"},
                                {"127.0.0.1", closed, "refused"},
                                {"10.9.0.2", 443, "dropped"},
                                {"unknown.invalid", 443, "unknown"},
                                // One address of each family, the IPv6 one dropped: the
                                // IPv4 attempt starts while IPv6 still waits.
                                {"dual.test", open4, "both families"}},
                               std::chrono::seconds(1));
        close(l4);
        close(l6);
        return toJSON(res, 0);
      },
      true);
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  auto j = nlohmann::json::parse(*out);
  ASSERT_EQ(j.size(), 7u);
  for (int i : {0, 1, 6}) {
    EXPECT_TRUE(j[i]["Success"].get<bool>()) << j[i];
    EXPECT_EQ(j[i]["Error"], "") << j[i];
  }
  // outlook.office365.com is 127.0.0.2 here: the listener on 127.0.0.1 is
  // not there, so the name was really resolved through the hosts file.
  EXPECT_FALSE(j[2]["Success"].get<bool>());
  EXPECT_EQ(j[2]["Error"], "dial tcp 127.0.0.2:" + std::to_string(j[0]["Port"].get<int>()) + ": connect: connection refused");
  EXPECT_EQ(j[3]["Error"], "dial tcp 127.0.0.1:" + std::to_string(j[3]["Port"].get<int>()) + ": connect: connection refused");
  EXPECT_EQ(j[3]["LatencyMs"], 0);
  EXPECT_EQ(j[4]["Error"], "dial tcp 10.9.0.2:443: i/o timeout");
  EXPECT_FALSE(j[4]["Success"].get<bool>());
  // No name server answers in the namespace: the resolver's own failure text.
  EXPECT_EQ(j[5]["Error"].get<std::string>().rfind("dial tcp: lookup unknown.invalid: ", 0), 0u) << j[5];
  EXPECT_FALSE(j[5]["Success"].get<bool>());
  EXPECT_EQ(j[5]["Label"], "unknown");
  // Each failure carries its class; only the lookup that failed has no
  // lookup time, and nothing that never reached the port reads "BLOQUEADA".
  EXPECT_EQ(j[3]["FailureClass"], "tcp_refused");
  EXPECT_EQ(j[4]["FailureClass"], "tcp_timeout");
  const std::string nameClass = j[5]["FailureClass"].get<std::string>();
  EXPECT_TRUE(nameClass == "no_route" || nameClass.rfind("dns_", 0) == 0 || nameClass == "name_not_found") << j[5];
  EXPECT_FALSE(j[5].contains("LookupMs")) << j[5];
  for (int i : {0, 1, 3, 4, 6}) EXPECT_TRUE(j[i].contains("LookupMs")) << j[i];
  for (int i : {0, 1, 6}) EXPECT_FALSE(j[i].contains("FailureClass")) << j[i];
  TcpResult unresolved;
  unresolved.FailureClass = nameClass;
  EXPECT_FALSE(tcpPortFailed(unresolved));
  EXPECT_NE(tcpStatusText(unresolved), "BLOQUEADA");
}

}  // namespace
}  // namespace corvane
