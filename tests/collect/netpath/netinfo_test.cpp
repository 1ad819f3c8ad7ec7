#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "collect/cmd.h"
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

TEST(NetInfoRoute, DefaultRoutesOfBothFamilies) {
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  const std::string route4 = header +
                             "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                             "eth0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
                             "wlan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                             "ppp0\t00000000\t00000000\t0001\t0\t0\t900\t00000000\t0\t0\t0\n";
  const std::string zero(32, '0');
  const std::string route6 =
      // The kernel's unreachable default over lo (RTF_REJECT): no way out.
      zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200       lo\n" +
      zero + " 00 " + zero + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003     eth0\n" +
      zero + " 00 " + zero + " 00 20010db8000000000000000000000001 00000100 00000001 00000000 00000003    wlan0\n" +
      "20010db8000000000000000000000000 40 " + zero + " 00 " + zero + " 00000100 00000001 00000000 00000001 wlan0\n";
  auto routes = parseDefaultRoutes(route4, route6);
  std::vector<std::string> got;
  for (const auto& r : routes)
    got.push_back(r.iface + " " + r.gateway + " " + std::to_string(r.metric) + (r.v6 ? " v6" : " v4"));
  EXPECT_EQ(got, (std::vector<std::string>{"wlan0 10.0.0.1 100 v4", "eth0 192.168.1.1 600 v4", "ppp0  900 v4",
                                           "wlan0 2001:db8::1 256 v6", "eth0 fe80::1%eth0 1024 v6"}));
  EXPECT_TRUE(parseDefaultRoutes("", "").empty());
}

TEST(NetInfoProxy, EnvironmentProxyIsMasked) {
  std::map<std::string, std::string> env = {{"HTTP_PROXY", "http://x:1"},
                                            {"https_proxy", "http://ana:segredo@proxy:3128"}};
  auto get = [&](const char* n) { return env.count(n) ? env[n] : std::string(); };
  EXPECT_EQ(environmentProxy(get), "http://ana:***@proxy:3128");
  env.erase("https_proxy");
  EXPECT_EQ(environmentProxy(get), "http://x:1");
  env.clear();
  EXPECT_EQ(environmentProxy(get), "");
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
  // The system's resolvers are not the tunnel's own.
  EXPECT_TRUE(n.VPNs[0].DNS.empty());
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
  // The default route has no gateway: none is known (nothing to ping), and
  // the primary adapter is the route's own device, not the first listed.
  EXPECT_EQ(n.DefaultGateway, "");
  EXPECT_EQ(n.PrimaryAdapter, "tun0");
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

// A laptop on Wi-Fi with a cable plugged into an idle port: the Wi-Fi route
// wins on metric, each adapter shows its own next hop, and an adapter
// without a default route shows none.
TEST_F(NetInfoCollect, PrimaryAdapterCarriesTheDefaultRoute) {
  root_.write("proc/net/route",
              "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
              "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\n"
              "eth1\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\n"
              "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\n");
  std::vector<net::Interface> list = {iface("eth0", true, {cidr("192.168.0.5/24")}),
                                      iface("eth1", true, {cidr("192.168.1.5/24")}),
                                      iface("wlan0", true, {cidr("10.0.0.7/24")})};
  NetInfo n = GetNetInfo(nullptr, [&](std::string*) { return list; });
  EXPECT_EQ(n.PrimaryAdapter, "wlan0");
  EXPECT_EQ(n.DefaultGateway, "10.0.0.1");
  EXPECT_FALSE(n.IPv6Only);
  ASSERT_EQ(n.Adapters.size(), 3u);
  EXPECT_EQ(n.Adapters[0].Gateway, "");
  EXPECT_EQ(n.Adapters[1].Gateway, "192.168.1.1");
  EXPECT_EQ(n.Adapters[2].Gateway, "10.0.0.1");
}

TEST_F(NetInfoCollect, IPv6OnlyHostHasAGatewayAndAPrimaryAdapter) {
  root_.write("proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n");
  const std::string zero(32, '0');
  root_.write("proc/net/ipv6_route",
              zero + " 00 " + zero + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n");
  std::vector<net::Interface> list = {iface("eth0", true, {cidr("2001:db8::7/64"), cidr("fe80::7/64")})};
  NetInfo n = GetNetInfo(nullptr, [&](std::string*) { return list; });
  EXPECT_EQ(n.PrimaryAdapter, "eth0");
  EXPECT_EQ(n.DefaultGateway, "fe80::1%eth0");
  EXPECT_TRUE(n.IPv6Only);
  EXPECT_EQ(nlohmann::json::parse(toJSON(n, 0))["IPv6Only"], true);
}

// systemd-resolved: /etc/resolv.conf names only its stub, so the upstream
// servers are read and tested, and the stub is named apart. Without the
// upstream file (no resolved) the stub address is all there is.
TEST_F(NetInfoCollect, ResolvedStubShowsItsUpstreams) {
  root_.write("etc/resolv.conf", "# stub\nnameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n");
  auto r = linuxResolvers();
  EXPECT_EQ(r.servers, std::vector<std::string>{"127.0.0.53"});
  EXPECT_EQ(r.stub, "");
  root_.write("run/systemd/resolve/resolv.conf", "nameserver 192.168.0.1\nnameserver 2001:db8::53\nsearch .\n");
  r = linuxResolvers();
  EXPECT_EQ(r.servers, (std::vector<std::string>{"192.168.0.1", "2001:db8::53"}));
  EXPECT_EQ(r.stub, "127.0.0.53 (systemd-resolved)");
  NetInfo n = GetNetInfo(nullptr, [](std::string*) { return std::vector<net::Interface>{}; });
  EXPECT_EQ(n.DNSServers, r.servers);
  EXPECT_EQ(n.DNSStub, r.stub);
  // A resolv.conf naming real servers is taken as it is.
  root_.write("etc/resolv.conf", "nameserver 127.0.0.53\nnameserver 9.9.9.9\n");
  EXPECT_EQ(linuxResolvers().servers, (std::vector<std::string>{"127.0.0.53", "9.9.9.9"}));
}

// Tunnels by device kind, named from the Linux names of the clients'
// devices; a VM's TAP NIC is no VPN, and the tunnel's own DNS comes from
// systemd-resolved's per-link state only.
TEST_F(NetInfoCollect, TunnelsByDeviceKind) {
  root_.write("sys/class/net/gpd0/tun_flags", "0x1001\n");
  root_.write("sys/class/net/tun2/tun_flags", "0x1001\n");
  root_.write("sys/class/net/proton0/tun_flags", "0x1001\n");
  root_.write("sys/class/net/cscotun0/tun_flags", "0x1001\n");
  root_.write("sys/class/net/tap7/tun_flags", "0x1002\n");
  root_.write("sys/class/net/vnet3/tun_flags", "0x1002\n");
  root_.write("sys/class/net/wg1/uevent", "DEVTYPE=wireguard\nINTERFACE=wg1\n");
  root_.write("sys/class/net/ppp5/type", "512\n");
  root_.write("sys/class/net/gre1/type", "778\n");
  root_.write("sys/class/net/eth0/type", "1\n");
  root_.write("run/systemd/resolve/netif/11", "# systemd-resolved\nSERVERS=10.8.0.1 fd00::53%11 10.8.0.2#dns.corp\n");
  struct {
    const char* name;
    const char* kind;
  } kinds[] = {{"gpd0", "TUN"}, {"tap7", "TAP"}, {"wg1", "WireGuard"}, {"ppp5", "PPP"},
               {"gre1", "IPIP/GRE"}, {"eth0", ""}, {"nothere", ""}, {"../../etc", ""}};
  for (const auto& k : kinds) EXPECT_EQ(tunnelKind(k.name), k.kind) << k.name;

  std::vector<net::Interface> list = {iface("eth0", true, {cidr("192.168.0.5/24")}),
                                      iface("gpd0", true, {cidr("10.8.0.9/32")}),
                                      iface("tun2", true, {}),
                                      iface("wg1", true, {}),
                                      iface("proton0", true, {}),
                                      iface("cscotun0", true, {}),
                                      iface("vnet3", true, {})};
  list[1].index = 11;
  NetInfo n = GetNetInfo(nullptr, [&](std::string*) { return list; });
  std::vector<std::string> got;
  for (const auto& v : n.VPNs) got.push_back(v.Interface + "=" + v.Product + "/" + v.Type + "/" + v.Confidence);
  EXPECT_EQ(got, (std::vector<std::string>{"gpd0=Palo Alto GlobalProtect/TUN/alta", "tun2=/TUN/média",
                                           "wg1=WireGuard/WireGuard/alta", "proton0=ProtonVPN/TUN/alta",
                                           "cscotun0=Cisco AnyConnect/TUN/alta"}));
  ASSERT_FALSE(n.VPNs.empty());
  EXPECT_EQ(n.VPNs[0].DNS, (std::vector<std::string>{"10.8.0.1", "fd00::53%11", "10.8.0.2"}));
  EXPECT_EQ(n.VPNs[0].Evidence, std::vector<std::string>{"dispositivo TUN (/sys/class/net/gpd0)"});
  for (size_t i = 1; i < n.VPNs.size(); ++i) EXPECT_TRUE(n.VPNs[i].DNS.empty()) << n.VPNs[i].Interface;
}

// A lease counts only while it holds an address the interface still has.
TEST_F(NetInfoCollect, DHCPLeasesOfEachClient) {
  root_.write("run/systemd/netif/leases/3", "# This is private data.\nADDRESS=10.0.0.7\nNETMASK=255.255.255.0\n");
  root_.write("var/lib/NetworkManager/internal-6c7b-4f1e-wlan0.lease", "ADDRESS=192.168.0.20\nSERVER_ADDRESS=192.168.0.1\n");
  root_.write("var/lib/NetworkManager/internal-0000-eth9.lease", "ADDRESS=172.16.0.9\n");
  root_.write("var/lib/dhcp/dhclient.eth1.leases", "lease {\n  interface \"eth1\";\n  fixed-address 192.168.1.5;\n}\n");
  root_.write("var/lib/dhcp/dhclient.leases", "lease {\n  interface \"eth2\";\n  fixed-address 192.168.2.5;\n}\n");
  struct Case {
    std::string iface;
    unsigned index;
    std::vector<std::string> addrs;
    bool want;
  } cases[] = {
      {"ens3", 3, {"10.0.0.7"}, true},                   // networkd, by index
      {"ens3", 3, {"10.0.0.8"}, false},                  // stale: another address now
      {"ens4", 4, {"10.0.0.7"}, false},                  // another index
      {"wlan0", 5, {"2001:db8::1", "192.168.0.20"}, true},  // NetworkManager
      {"eth9", 6, {"172.16.0.10"}, false},               // NetworkManager, stale
      {"eth1", 7, {"192.168.1.5"}, true},                // dhclient, per interface
      {"eth2", 8, {"192.168.2.5"}, true},                // dhclient, shared file
      {"eth3", 9, {"192.168.2.5"}, false},               // shared file, other interface
      {"eth0", 10, {"192.168.0.20"}, false},             // wlan0's lease is not eth0's
  };
  for (const auto& c : cases) EXPECT_EQ(hasDHCPLease(c.iface, c.index, c.addrs), c.want) << c.iface << " " << c.addrs.back();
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

// Real TUN devices made with `ip tuntap`: found by kind whatever their
// name, as `ip -d link` sees them.
TEST(NetInfoNamespace, RealTunDevicesByKind) {
  const std::string setup = R"(
ip link set lo up
ip tuntap add gpd0 mode tun
ip tuntap add tun2 mode tun
ip link set gpd0 up
ip link set tun2 up
mount -t sysfs sysfs /sys
)";
  // A sysfs of the namespace's own shows its devices (the inherited one
  // shows the machine's).
  auto out = testutil::inNetNamespace(setup, [] {
    NetInfo n = GetNetInfo(nullptr);
    std::string s;
    for (const auto& v : n.VPNs) s += v.Interface + "=" + v.Product + "/" + v.Type + ";";
    CmdResult ip = runCmd(std::chrono::seconds(5), "ip", {"-d", "link", "show", "gpd0"});
    return s + "|" + ip.output;
  }, true);
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  EXPECT_EQ(out->substr(0, out->find('|')), "gpd0=Palo Alto GlobalProtect/TUN;tun2=/TUN;") << *out;
  EXPECT_NE(out->find("tun type tun"), std::string::npos) << *out;
}

// Live, the kernel's choice counts, policy rules included: an idle cable
// with a default route in the main table loses to a Wi-Fi whose default
// route sits in another table that a rule sends everything to (as VPN and
// multi-homing set-ups do). `ip route get` is asked the same question.
TEST(NetInfoNamespace, PolicyRuleDefaultRouteWins) {
  const std::string setup = R"(
ip link set lo up
ip link add eth0 type veth peer name eth0p
ip link add wlan0 type veth peer name wlan0p
ip addr add 192.168.1.5/24 dev eth0
ip addr add 10.0.0.7/24 dev wlan0
ip link set eth0 up
ip link set eth0p up
ip link set wlan0 up
ip link set wlan0p up
ip route add default via 192.168.1.1 dev eth0 metric 100
ip route add default via 10.0.0.1 dev wlan0 table 100
ip rule add from all lookup 100 pref 100
)";
  auto out = testutil::inNetNamespace(setup, [] {
    std::string err;
    NetInfo n = GetNetInfo(&err);
    CmdResult ip = runCmd(std::chrono::seconds(5), "ip", {"-o", "route", "get", "8.8.8.8"});
    return err + "|" + n.PrimaryAdapter + "|" + n.DefaultGateway + "|" + ip.output;
  });
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  EXPECT_EQ(out->substr(0, out->find("|", out->find("|", 1) + 1) + 1), "|wlan0|10.0.0.1|") << *out;
  EXPECT_NE(out->find("via 10.0.0.1 dev wlan0"), std::string::npos) << *out;
}

}  // namespace
}  // namespace corvane
