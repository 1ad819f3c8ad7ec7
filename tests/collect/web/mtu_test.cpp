// The MTU decision and the path probe: the decision from fixed interface
// lists, the probe against a loopback listener that clamps its MSS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "collect/web/mtu.h"
#include "net/ifaces.h"
#include "net/ip.h"
#include "support/http_server.h"

namespace corvane {

using namespace std::chrono_literals;
namespace {

using testing::closedPort;

// An interface of the one listing with the MTU-relevant facts: a global
// unicast address when `global`, only a link-local one otherwise.
net::Interface mtuIface(const char* name, int mtu, bool up, bool loopback, bool global) {
  net::Interface i;
  i.name = name;
  i.mtu = mtu;
  i.up = up;
  i.loopback = loopback;
  i.addrs.push_back(*net::parseCIDR(global ? "192.0.2.10/24" : "169.254.1.1/16"));
  return i;
}

TEST(ConnMTU, Decisions) {
  std::vector<net::Interface> ifaces = {
      mtuIface("lo", 65536, true, true, false),       mtuIface("vEthernet (WSL)", 1400, true, false, true),
      mtuIface("eth0", 9000, true, false, true),      mtuIface("wlan0", 1500, true, false, true),
      mtuIface("tun0", 1200, true, false, true),      mtuIface("down0", 1500, false, false, true),
  };
  struct Case {
    const char* name;
    std::string primary;
    std::vector<net::Interface> list;
    std::optional<int> mss;
    std::string iface;
    int ifaceMTU, pathMTU;
    bool probed;
    std::string note;
  } cases[] = {
      {"JumboWithProbe", "eth0", ifaces, 1460, "eth0", 9000, 1500, true,
       "Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho"},
      {"StandardWithProbe", "wlan0", ifaces, 1460, "wlan0", 1500, 1500, true, ""},
      {"LowWithoutProbe", "tun0", ifaces, std::nullopt, "tun0", 1200, 1200, false,
       "MTU muito baixo (<1280) — IPv6 falha. Verificar VPN/MTU clamping."},
      {"StandardWithoutProbe", "wlan0", ifaces, std::nullopt, "wlan0", 1500, 1500, false,
       "Path MTU não testável; assumindo MTU da interface"},
      {"GoneAdapterFallsBackToScan", "enp9s0", ifaces, 1460, "eth0", 9000, 1500, true,
       "Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho"},
      {"EmptyName", "", {ifaces[0], ifaces[3]}, 1460, "wlan0", 1500, 1500, true, ""},
      {"NothingAtAll", "", {ifaces[0]}, std::nullopt, "", -1, -1, false,
       "Path MTU não testável; assumindo MTU da interface"},
      {"DownPrimaryStillCounts", "down0", ifaces, std::nullopt, "down0", 1500, 1500, false,
       "Path MTU não testável; assumindo MTU da interface"},
  };
  for (const auto& c : cases) {
    std::optional<TCPPathProbe> probe;
    if (c.mss) probe = TCPPathProbe{*c.mss, -1, 40};
    auto r = computeMTU(c.primary, c.list, probe);
    EXPECT_EQ(r.Interface, c.iface) << c.name;
    EXPECT_EQ(r.IfaceMTU, c.ifaceMTU) << c.name;
    EXPECT_EQ(r.PathMTU, c.pathMTU) << c.name;
    EXPECT_EQ(r.Probed, c.probed) << c.name;
    EXPECT_EQ(r.Note, c.note) << c.name;
  }
}

// A listener that advertises a small MSS in its SYN-ACK, as a tunnel's
// MSS clamping does; the kernel completes the handshake from the backlog.
struct ClampedListener {
  int fd;
  int port;
  explicit ClampedListener(int mss) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof mss);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~ClampedListener() { ::close(fd); }
};

TEST(ConnMTU, TCPProbeReadsTheConnectionsMSS) {
  ClampedListener clamped(1360);
  auto p = probeTCPMSS("127.0.0.1", clamped.port, 2s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->MSS, 1360);
  EXPECT_EQ(p->HeaderBytes, 40);
  EXPECT_GT(p->RouteMTU, 1400);  // loopback's route MTU is large
  std::vector<net::Interface> ifaces = {mtuIface("eth0", 1500, true, false, true)};
  auto r = computeMTU("eth0", ifaces, p);
  EXPECT_EQ(r.PathMTU, 1400);
  EXPECT_TRUE(r.Probed);
  EXPECT_EQ(r.Note, "Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho");

  EXPECT_EQ(probeTCPMSS("127.0.0.1", closedPort(), 2s), std::nullopt);
  EXPECT_EQ(probeTCPMSS("not-an-address", 443, 2s), std::nullopt);
}

// The path MTU never exceeds the route's or the interface's MTU.
TEST(ConnMTU, SmallestOfMSSRouteAndInterface) {
  std::vector<net::Interface> ifaces = {mtuIface("eth0", 1500, true, false, true), mtuIface("ppp0", 1492, true, false, true)};
  struct Case {
    const char* name;
    std::string iface;
    TCPPathProbe probe;
    int want;
  } cases[] = {
      {"mss decides", "eth0", {1360, 1500, 40}, 1400},
      {"route decides", "eth0", {1460, 1420, 40}, 1420},
      {"interface decides", "ppp0", {1460, 65536, 40}, 1492},
      {"ipv6 headers", "eth0", {1440, 1500, 60}, 1500},
  };
  for (const auto& c : cases) {
    auto r = computeMTU(c.iface, ifaces, c.probe);
    EXPECT_EQ(r.PathMTU, c.want) << c.name;
    EXPECT_TRUE(r.Probed) << c.name;
  }
}

TEST(ConnMTU, LiveInterfaceListHasLoopback) {
  auto list = net::listInterfaces();
  auto lo = std::find_if(list.begin(), list.end(), [](const net::Interface& i) { return i.loopback; });
  ASSERT_NE(lo, list.end());
  auto r = computeMTU(lo->name, list, std::nullopt);
  EXPECT_EQ(r.IfaceMTU, lo->mtu);
}

}  // namespace
}  // namespace corvane
