#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "collect/hostpath.h"
#include "collect/netpath/netinfo.h"
#include "collect/netpath/netpath.h"
#include "collect/netpath/netpath_test_util.h"

namespace corvane {
namespace {

using testutil::TempDir;

TEST(NetInfoIP, RangesAndFirstIPv4) {
  EXPECT_TRUE(ipInRanges({"100.101.2.3"}, {"100.64.0.0/10"}));
  EXPECT_FALSE(ipInRanges({"100.128.0.1"}, {"100.64.0.0/10"}));
  EXPECT_TRUE(ipInRanges({" 172.16.0.2 "}, {"172.16.0.2/32"}));
  EXPECT_FALSE(ipInRanges({"172.16.0.3"}, {"172.16.0.2/32"}));
  EXPECT_TRUE(ipInRanges({"junk", "::ffff:100.92.1.1"}, {"bad/99", "100.92.0.0/16"}));
  EXPECT_FALSE(ipInRanges({"2001:db8::1"}, {"0.0.0.0/0"}));
  EXPECT_FALSE(ipInRanges({"100.92.1.1"}, {}));

  EXPECT_EQ(firstIPv4FromList({"2001:db8::1", " 10.0.0.1 "}), "10.0.0.1");
  EXPECT_EQ(firstIPv4FromList({"2001:db8::1", "fe80::2"}), "2001:db8::1");
  EXPECT_EQ(firstIPv4FromList({}), "");
}

TEST(NetInfoRoute, DefaultGatewayTable) {
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    std::string name, table, want;
  };
  const Case cases[] = {
      {"plain", header + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "192.168.0.1"},
      {"lowercase", header + "eth0\t00000000\t0100a8c0\t0003\n", "192.168.0.1"},
      {"tunnel without gateway", header + "tun0\t00000000\t00000000\t0001\n", "0.0.0.0"},
      {"seven characters skipped", header + "eth0\t00000000\t100A8C0\t0003\neth1\t00000000\t0101A8C0\t0003\n",
       "192.168.1.1"},
      {"short lines skipped", header + "eth0\n\neth0 00000000\nwlan0 00000000 FE01A8C0\n", "192.168.1.254"},
      {"non-default first", header + "eth0\t0000A8C0\t00000000\t0001\neth0\t00000000\t0101000A\t0003\n",
       "10.0.1.1"},
      {"junk digits read as zero", header + "eth0 00000000 zz01A8C0\n", "192.168.1.0"},
      {"header only", header, ""},
      {"default on header line ignored", "eth0 00000000 0100A8C0\n", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDefaultGateway(c.table), c.want) << c.name;
}

TEST(NetInfoResolv, NameserverLines) {
  std::string text =
      "# comment nameserver 9.9.9.9\n"
      "search example.com\n"
      "nameserver 192.168.0.1\n"
      "   nameserver   10.0.0.53   \r\n"
      "nameserver\t1.1.1.1\n"
      "nameserver \n"
      "nameserver 192.168.0.1\n"
      "nameservers 5.5.5.5\n"
      "\tnameserver fe80::1%eth0\n"
      "\x01\xff junk\n";
  EXPECT_EQ(parseResolvConf(text),
            (std::vector<std::string>{"192.168.0.1", "10.0.0.53", "192.168.0.1", "fe80::1%eth0"}));
  EXPECT_TRUE(parseResolvConf("").empty());
}

struct FpCase {
  std::string text;
  std::vector<std::string> addrs;
  std::string product, type, confidence;
  std::vector<std::string> evidence;
};

TEST(NetInfoVPN, FingerprintTable) {
  const std::string range = "IP na faixa conhecida do produto";
  auto name = [](const char* s) { return std::string("nome/descrição contém \"") + s + "\""; };
  const FpCase cases[] = {
      {"tun0", {}, "", "TUN", "média", {name("tun0")}},
      {"tailscale0 ", {"100.101.2.3"}, "Tailscale", "TUN/WireGuard", "alta", {name("tailscale"), range}},
      {"tailscale0 ", {}, "Tailscale", "TUN/WireGuard", "alta", {name("tailscale")}},
      {"eth5 ", {"100.92.1.1"}, "NetBird", "TUN/WireGuard", "média", {range}},
      // The NetBird row comes first and wins by its range.
      {"tailscale0 ", {"100.92.1.1"}, "NetBird", "TUN/WireGuard", "média", {range}},
      {"warp0", {}, "Cloudflare WARP", "TUN/WireGuard", "alta", {name("warp")}},
      {"eth0 ", {"172.16.0.2"}, "Cloudflare WARP", "TUN/WireGuard", "média", {range}},
      {"wg0", {}, "WireGuard", "TUN/WireGuard", "alta", {name("wg0")}},
      {"wt0", {"100.92.0.5"}, "NetBird", "TUN/WireGuard", "alta", {name("wt0"), range}},
      {"nordlynx", {}, "NordVPN", "genérico", "alta", {name("nordlynx")}},
      {"ppp0", {"10.64.0.1"}, "", "PPP/PPPoE", "média", {name("ppp0")}},
      {"eth0 ", {"192.168.0.10", "junk"}, "", "", "", {}},
      {"", {}, "", "", "", {}},
  };
  for (const auto& c : cases) {
    auto m = matchFingerprint(c.text, c.addrs);
    EXPECT_EQ(m.product, c.product) << c.text;
    EXPECT_EQ(m.type, c.type) << c.text;
    EXPECT_EQ(m.confidence, c.confidence) << c.text;
    EXPECT_EQ(m.evidence, c.evidence) << c.text;
  }
  EXPECT_TRUE(isVirtualNoise("vethernet (wsl) "));
  EXPECT_TRUE(isVirtualNoise("bluetooth-warp0"));
  EXPECT_FALSE(isVirtualNoise("tun0"));
}

net::IPNet cidr(const char* text) {
  auto n = net::parseCIDR(text);
  EXPECT_TRUE(n) << text;
  return n ? *n : net::IPNet{};
}

net::Interface iface(const std::string& name, bool up, std::vector<net::IPNet> addrs, const std::string& mac = "",
                     bool loopback = false) {
  net::Interface li;
  li.name = name;
  li.up = up;
  li.loopback = loopback;
  li.hardwareAddr = mac;
  li.addrs = std::move(addrs);
  return li;
}

class NetInfoCollect : public ::testing::Test {
 protected:
  void SetUp() override { setFixtureRoot(root_.path()); }
  void TearDown() override { setFixtureRoot(""); }
  TempDir root_;
};

TEST_F(NetInfoCollect, BuildsTheWholeRecord) {
  root_.write("proc/net/route",
              "Iface\tDestination\tGateway \tFlags\nwlp2s0\t00000000\t0100A8C0\t0003\n");
  root_.write("etc/resolv.conf", "nameserver 192.168.0.1\nnameserver 8.8.4.4\n");
  std::vector<net::Interface> list = {
      iface("lo", true, {cidr("127.0.0.1/8"), cidr("::1/128")}, "", true),
      iface("wlp2s0", true, {cidr("192.168.0.10/24"), cidr("fe80::aa/64"), cidr("2001:db8::10/64")},
            "00:11:22:aa:bb:cc"),
      iface("eth1", false, {cidr("10.0.0.2/24")}, "00:11:22:aa:bb:cd"),
      iface("eth2", true, {cidr("169.254.7.7/16")}),  // only link-local: not an adapter
      iface("tailscale0", true, {cidr("100.101.2.3/32")}),
      iface("tun0", true, {}),                // no address: only the live scan sees it
      iface("bluetooth-warp", true, {}),      // noise, never reported
      iface("tun1", false, {}),               // down
  };
  int calls = 0;
  InterfaceLister lister = [&](std::string*) {
    ++calls;
    return list;
  };
  std::string err;
  NetInfo n = GetNetInfo(&err, lister);
  EXPECT_EQ(err, "");
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(n.Adapters.size(), 2u);
  EXPECT_EQ(n.Adapters[0].Name, "wlp2s0");
  EXPECT_EQ(n.Adapters[0].MACAddress, "00:11:22:aa:bb:cc");
  EXPECT_EQ(n.Adapters[0].IPAddresses, (std::vector<std::string>{"192.168.0.10", "2001:db8::10"}));
  EXPECT_TRUE(n.Adapters[0].WiFi.has_value());
  EXPECT_FALSE(n.Adapters[1].WiFi.has_value());
  EXPECT_EQ(n.Adapters[1].DNSServers, (std::vector<std::string>{"192.168.0.1", "8.8.4.4"}));
  EXPECT_EQ(n.DefaultGateway, "192.168.0.1");
  EXPECT_EQ(n.PrimaryAdapter, "wlp2s0");
  ASSERT_EQ(n.VPNs.size(), 2u);
  EXPECT_EQ(n.VPNs[0].Product, "Tailscale");
  EXPECT_EQ(n.VPNs[0].AssignedIP, "100.101.2.3");
  EXPECT_EQ(n.VPNs[0].DNS, (std::vector<std::string>{"192.168.0.1", "8.8.4.4"}));
  EXPECT_EQ(n.VPNs[0].SplitOrFull, "desconhecido");
  EXPECT_EQ(n.VPNs[1].Interface, "tun0");
  EXPECT_EQ(n.VPNs[1].Product, "");
  EXPECT_EQ(n.VPNs[1].Confidence, "média");
  EXPECT_TRUE(n.VPNs[1].DNS.empty());
  EXPECT_EQ(n.VPNDetected, "Tailscale");
  EXPECT_EQ(n.VPNInterface, "tailscale0");
  EXPECT_FALSE(n.ProxyEnabled);
}

TEST_F(NetInfoCollect, GenericTunnelAloneAndNoGateway) {
  root_.write("proc/net/route", "Iface\tDestination\tGateway\ntun0\t00000000\t00000000\n");
  // no resolv.conf at all
  std::vector<net::Interface> list = {
      iface("tun0", true, {}),
      iface("eth0", true, {cidr("10.0.0.5/24")}),
      iface("warp0", true, {cidr("169.254.1.1/16"), cidr("172.16.0.9/32")}),
  };
  list[0].addrsUnreadable = true;
  NetInfo n = GetNetInfo(nullptr, [&](std::string*) { return list; });
  // The default route has no gateway: none is known (nothing to ping), but
  // the route still names a primary adapter.
  EXPECT_EQ(n.DefaultGateway, "");
  EXPECT_EQ(n.PrimaryAdapter, "eth0");
  EXPECT_TRUE(n.DNSServers.empty());
  ASSERT_EQ(n.Adapters.size(), 2u);
  // The warp0 adapter pass runs first (tun0 is not an adapter).
  ASSERT_EQ(n.VPNs.size(), 2u);
  EXPECT_EQ(n.VPNs[0].Interface, "warp0");
  EXPECT_EQ(n.VPNs[0].Confidence, "alta");
  EXPECT_EQ(n.VPNs[1].Interface, "tun0");
  EXPECT_EQ(n.VPNs[1].AssignedIP, "");
  EXPECT_EQ(n.VPNs[1].Evidence, std::vector<std::string>{"nome/descrição contém \"tun0\""});
}

TEST_F(NetInfoCollect, UnidentifiedTunnelFirst) {
  std::vector<net::Interface> list = {iface("tun0", true, {}), iface("eth0", true, {cidr("10.0.0.5/24")})};
  NetInfo n = GetNetInfo(nullptr, [&](std::string*) { return list; });
  EXPECT_EQ(n.DefaultGateway, "");
  EXPECT_EQ(n.PrimaryAdapter, "");
  EXPECT_EQ(n.VPNDetected, "VPN/túnel (não identificado)");
  EXPECT_EQ(n.VPNInterface, "tun0");
}

TEST_F(NetInfoCollect, ListFailureGivesEmptyRecordAndError) {
  std::string err;
  NetInfo n = GetNetInfo(&err, [](std::string* e) {
    *e = "netlink: permission denied";
    return std::vector<net::Interface>{iface("eth0", true, {cidr("10.0.0.5/24")})};
  });
  EXPECT_EQ(err, "netlink: permission denied");
  EXPECT_TRUE(n.Adapters.empty());
  EXPECT_EQ(toJSON(n, 0), toJSON(NetInfo{}, 0));
}

TEST_F(NetInfoCollect, LiveScanFailureIsSilent) {
  int calls = 0;
  NetInfo n = GetNetInfo(nullptr, [&](std::string* e) {
    if (++calls == 2) {
      *e = "gone";
      return std::vector<net::Interface>{};
    }
    return std::vector<net::Interface>{iface("wg0", true, {cidr("10.8.0.2/24")}), iface("tun1", true, {})};
  });
  ASSERT_EQ(n.VPNs.size(), 1u);
  EXPECT_EQ(n.VPNs[0].Product, "WireGuard");
}

// The real interface list inside a namespace: odd names, a MAC address,
// link-local and loopback addresses left out, a down tunnel and an
// address-less one.
TEST(NetInfoNamespace, RealInterfaceList) {
  TempDir dir;
  dir.write("etc/resolv.conf", "nameserver 10.0.0.53\n");
  dir.write("proc/net/route", "Iface Destination Gateway\nv-a.b_c 00000000 0100000A\n");
  const std::string setup = R"(
ip link set lo up
ip link add 'v-a.b_c' type veth peer name tailscale0
ip link set 'v-a.b_c' address 02:00:00:00:00:0a
ip addr add 10.0.0.9/24 dev 'v-a.b_c'
ip -6 addr add 2001:db8::9/64 dev 'v-a.b_c' nodad
ip link set 'v-a.b_c' up
ip addr add 169.254.3.3/16 dev tailscale0
ip link set tailscale0 up
ip link add wg0 type veth peer name wgx
)";
  auto out = testutil::inNetNamespace(setup, [&] {
    setFixtureRoot(dir.path());
    std::string err;
    NetInfo n = GetNetInfo(&err);
    return err + "\n" + toJSON(n, 0);
  });
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  ASSERT_EQ(out->substr(0, 1), "\n") << *out;
  auto j = nlohmann::json::parse(out->substr(1));
  ASSERT_EQ(j["Adapters"].size(), 1u) << j.dump();
  EXPECT_EQ(j["Adapters"][0]["Name"], "v-a.b_c");
  EXPECT_EQ(j["Adapters"][0]["MACAddress"], "02:00:00:00:00:0a");
  EXPECT_EQ(j["Adapters"][0]["IPAddresses"], nlohmann::json::parse(R"(["10.0.0.9","2001:db8::9"])"));
  EXPECT_EQ(j["DefaultGateway"], "10.0.0.1");
  EXPECT_EQ(j["PrimaryAdapter"], "v-a.b_c");
  EXPECT_EQ(j["DNSServers"], nlohmann::json::parse(R"(["10.0.0.53"])"));
  // tailscale0 has only a link-local address: reported by the live scan,
  // with that address as its IPv4. wg0 is down.
  ASSERT_EQ(j["VPNs"].size(), 1u) << j.dump();
  EXPECT_EQ(j["VPNs"][0]["Product"], "Tailscale");
  EXPECT_EQ(j["VPNs"][0]["AssignedIP"], "169.254.3.3");
  EXPECT_EQ(j["VPNs"][0]["DNS"], nullptr);
}

}  // namespace
}  // namespace corvane
