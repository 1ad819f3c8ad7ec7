#include "collect/audit/ipv6_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "collect/loopback_servers.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using corvane::testing::SilentTcpPort;
using corvane::testing::TcpListener;
using corvane::testing::AAAAServer;
using corvane::testing::UdpResponder;
using corvane::testing::Zone;

// One interface holding one address, as the interface listing gives it.
net::Interface v6(const char* text, bool up = true, bool loopback = false) {
  net::Interface i;
  i.name = "if0";
  i.up = up;
  i.loopback = loopback;
  i.addrs.push_back({*net::parseIP(text), 64});
  return i;
}

TEST(SockIPv6, LocalAddressSelection) {
  net::Interface v4 = v6("192.0.2.2");
  std::vector<net::Interface> in = {
      v4,
      v6("fe80::fc:ff:fe00:1"),                   // link-local: skipped
      v6("fd00::2"),                              // unique-local: counts
      v6("::1", true, true),                      // loopback interface
      v6("2001:db8::9", true, true),              // any address of a loopback interface
      v6("2001:db8::a", false),                   // interface down
      v6("::ffff:192.0.2.7"),                     // IPv4-mapped
      v6("::1"),                                  // loopback address on a real interface
      v6("febf::1"),                              // still fe80::/10
      v6("fec0::1"),                              // outside fe80::/10
      v6("2001:db8:0:1:0:0:0:5"),
  };
  EXPECT_EQ(selectGlobalIPv6(in), (std::vector<std::string>{"fd00::2", "fec0::1", "2001:db8:0:1::5"}));
  EXPECT_TRUE(selectGlobalIPv6({v4, v6("fe80::1")}).empty());
}

TEST(SockIPv6, ShortenError) {
  std::string seventy(70, 'x');
  std::string sixty(60, 'y');
  struct Case {
    std::string in, want;
  } cases[] = {
      {"dial tcp6 [2001:db8::1]:443: connect: network is unreachable", "network is unreachable"},
      {"dial tcp6 [::1]:9: i/o timeout", "i/o timeout"},
      {seventy, std::string(57, 'x') + "..."},
      {sixty, sixty},
      {": leading separator only", ": leading separator only"},
      {": lookup x: no such host", "no such host"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shortenIPv6Err(c.in), c.want) << c.in;
}

TEST(SockIPv6, TargetsThroughLoopbackDNSAndListeners) {
  TcpListener web(true);
  int closed = corvane::testing::closedTcpPort(true);
  AAAAServer dns(Zone{{"v6.test", {"::1", "2001:db8::1"}}, {"v6closed.test", {"::1"}}, {"v4only.test", {}}});
  IPv6ProbeConfig cfg{{{"v6.test", web.port()}, {"v6closed.test", closed}, {"v4only.test", 443}, {"nx.test", 443}},
                      6s,
                      3s,
                      {dns.servers(), 2000ms, 2}};
  IPv6Result r = runIPv6Probe(cfg, {v6("fe80::1"), v6("fd00::2")});

  EXPECT_TRUE(r.HasIPv6Address);
  EXPECT_EQ(r.IPv6Addresses, std::vector<std::string>{"fd00::2"});
  EXPECT_TRUE(r.AAAAResolves);
  EXPECT_TRUE(r.TCPv6Reachable);
  ASSERT_EQ(r.Targets.size(), 4u);

  EXPECT_EQ(r.Targets[0].Hostname, "v6.test");
  EXPECT_TRUE(r.Targets[0].AAAAResolved);
  EXPECT_EQ(r.Targets[0].AAAAAddress, "::1");
  EXPECT_TRUE(r.Targets[0].TCPv6Connected);
  EXPECT_EQ(r.Targets[0].TCPv6Port, web.port());
  EXPECT_EQ(r.Targets[0].Error, "");

  EXPECT_TRUE(r.Targets[1].AAAAResolved);
  EXPECT_FALSE(r.Targets[1].TCPv6Connected);
  EXPECT_EQ(r.Targets[1].Error, "TCPv6 dial failed: connection refused");

  for (int i : {2, 3}) {
    EXPECT_FALSE(r.Targets[i].AAAAResolved) << i;
    EXPECT_EQ(r.Targets[i].AAAAAddress, "") << i;
    EXPECT_EQ(r.Targets[i].Error, "AAAA lookup failed") << i;
    EXPECT_EQ(r.Targets[i].TCPv6Port, 443) << i;
  }
  // Only AAAA questions were asked: no A lookup behind the probe's back.
  auto types = dns.qtypes();
  ASSERT_FALSE(types.empty());
  for (int t : types) EXPECT_EQ(t, 28);
}

TEST(SockIPv6, ResolvesButCannotConnect) {
  AAAAServer dns(Zone{{"a.test", {"::1"}}, {"b.test", {"::1"}}});
  int closed = corvane::testing::closedTcpPort(true);
  IPv6ProbeConfig cfg{{{"a.test", closed}, {"b.test", closed}}, 6s, 3s, {dns.servers(), 2000ms, 2}};
  IPv6Result r = runIPv6Probe(cfg, {});
  EXPECT_FALSE(r.HasIPv6Address);
  EXPECT_TRUE(r.IPv6Addresses.empty());
  EXPECT_TRUE(r.AAAAResolves);
  EXPECT_FALSE(r.TCPv6Reachable);
}

// A resolver that never answers, configured to wait an hour per try: only the
// shared limit can end these lookups. Were it not enforced, this test would
// hang instead of finishing.
TEST(SockIPv6, SharedLimitEndsHangingLookupsAndConnects) {
  AAAAServer mute(Zone{}, /*silent=*/true);
  AAAAServer dns(Zone{{"slow.test", {"::1"}}});
  SilentTcpPort hole(true);
  IPv6ProbeConfig lookups{{{"h1.test", 443}, {"h2.test", 443}, {"h3.test", 443}},
                          400ms,
                          3s,
                          {mute.servers(), std::chrono::hours(1), 1}};
  IPv6Result r = runIPv6Probe(lookups, {});
  ASSERT_EQ(r.Targets.size(), 3u);
  for (const auto& t : r.Targets) EXPECT_EQ(t.Error, "AAAA lookup failed") << t.Hostname;
  EXPECT_FALSE(r.AAAAResolves);

  // The connect limit is an hour; the shared limit still cuts the dial.
  IPv6ProbeConfig connects{{{"slow.test", hole.port()}}, 800ms, std::chrono::hours(1), {dns.servers(), 2000ms, 2}};
  IPv6Result c = runIPv6Probe(connects, {});
  ASSERT_EQ(c.Targets.size(), 1u);
  EXPECT_TRUE(c.Targets[0].AAAAResolved);
  EXPECT_EQ(c.Targets[0].Error, "TCPv6 dial failed: i/o timeout");
}

TEST(SockIPv6, LookupAAAAReportsEmptyAndMissingNames) {
  AAAAServer dns(Zone{{"empty.test", {}}, {"one.test", {"2001:db8::7"}}});
  net::DNSQuery cfg{dns.servers(), 2000ms, 2};
  auto deadline = net::Clock::now() + 5s;
  auto aaaa = [&](const std::string& host) { return net::lookupDNS(host, AF_INET6, cfg, deadline); };
  net::Lookup one = aaaa("one.test");
  EXPECT_EQ(one.texts(), std::vector<std::string>{"2001:db8::7"});
  EXPECT_EQ(one.err, "");
  EXPECT_TRUE(aaaa("empty.test").addrs.empty());
  EXPECT_FALSE(aaaa("empty.test").err.empty());
  EXPECT_TRUE(aaaa("missing.test").addrs.empty());
  EXPECT_TRUE(aaaa(std::string(4000, 'a')).addrs.empty());
  EXPECT_TRUE(aaaa("").addrs.empty());
}

// The production configuration: no servers given, so the lookup follows the
// system files. A private mount namespace gives it a test hosts file and a
// resolver address on loopback where nothing answers.
TEST(SockIPv6, SystemConfigurationReadsTheHostsFile) {
  char tmpl[] = "/tmp/corvane_v6hosts_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    std::ofstream(dir + "/hosts") << "127.0.0.1 localhost v4only.test\n::1 v6.test\nfd00::99 ula.test\n";
    std::ofstream(dir + "/resolv.conf") << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  }
  std::string out = corvane::testing::runInNetns(
      [] {
        TcpListener web(true);
        auto deadline = net::Clock::now() + 6s;
        IPv6TargetTest a = probeIPv6Target(deadline, "v6.test", web.port());
        IPv6TargetTest b = probeIPv6Target(deadline, "v4only.test", 443);
        IPv6TargetTest c = probeIPv6Target(deadline, "ula.test", 443);
        return a.AAAAAddress + "|" + std::to_string(a.TCPv6Connected) + "|" + a.Error + "|" + b.Error + "|" +
               c.AAAAAddress + "|" + c.Error;
      },
      {{dir + "/hosts", "/etc/hosts"}, {dir + "/resolv.conf", "/etc/resolv.conf"}});
  std::filesystem::remove_all(dir);
  // fd00::99 has no route in the namespace: resolved, connection refused by
  // the stack at once.
  EXPECT_EQ(out, "::1|1||AAAA lookup failed|fd00::99|TCPv6 dial failed: network is unreachable");
}

TEST(SockIPv6, PublicTargetTable) {
  ASSERT_EQ(IPv6Targets.size(), 3u);
  EXPECT_EQ(IPv6Targets[0].Host, "ipv6.google.com");
  EXPECT_EQ(IPv6Targets[1].Host, "outlook.office365.com");
  EXPECT_EQ(IPv6Targets[2].Host, "www.cloudflare.com");
  for (const auto& t : IPv6Targets) EXPECT_EQ(t.Port, 443);
}

}  // namespace
}  // namespace corvane
