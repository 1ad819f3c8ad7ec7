#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "net/failure.h"
#include "collect/netpath/msp.h"
#include "collect/netpath/netinfo.h"
#include "net/dial.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// ---- loopback peers

struct Sock {
  int fd = -1;
  Sock() = default;
  explicit Sock(int f) : fd(f) {}
  Sock(Sock&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Sock& operator=(Sock&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Sock() {
    if (fd >= 0) ::close(fd);
  }
};

int boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

Sock bindLoopback() {
  Sock s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return s;
}

// A listener that completes handshakes (never accepts: the kernel does it).
struct OpenPort {
  Sock s = bindLoopback();
  int port = 0;
  OpenPort() {
    EXPECT_EQ(::listen(s.fd, 16), 0);
    port = boundPort(s.fd);
  }
};

// A port nobody listens on: the kernel answers with a reset at once.
int refusedPort() {
  Sock s = bindLoopback();
  return boundPort(s.fd);  // closed when s leaves scope
}

// A listener whose accept queue is full: further SYNs are dropped, so a
// connection attempt sees nothing at all, like a gateway that drops probes.
struct SilentPort {
  Sock listener = bindLoopback();
  std::vector<Sock> fillers;
  int port = 0;
  SilentPort() {
    EXPECT_EQ(::listen(listener.fd, 0), 0);
    port = boundPort(listener.fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The first connection fills the queue; later ones stay half-open.
    for (int i = 0; i < 3; ++i) {
      Sock c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (i == 0 ? 0 : SOCK_NONBLOCK), 0));
      ::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers.push_back(std::move(c));
    }
  }
};

MSPProbeConfig loopbackConfig(std::vector<int> ports) {
  MSPProbeConfig cfg;
  cfg.gatewayPorts = std::move(ports);
  cfg.perPort = 300ms;
  cfg.dial = dialTCP;
  cfg.getenv = [](const char*) { return std::string(); };
  cfg.interfaces = [] { return std::vector<net::Interface>{}; };
  return cfg;
}

std::optional<NetInfo> gateway(std::string gw) {
  NetInfo n;
  n.DefaultGateway = std::move(gw);
  return n;
}

// ---- error texts

TEST(MSPConnErr, JoinHostPort) {
  EXPECT_EQ(net::joinHostPort("192.168.0.1", 53), "192.168.0.1:53");
  EXPECT_EQ(net::joinHostPort("fe80::1", 443), "[fe80::1]:443");
}

// ---- the dialer against loopback peers

TEST(MSPDial, OpenRefusedSilent) {
  OpenPort open;
  EXPECT_TRUE(dialTCP("127.0.0.1", open.port, 1s).connected);

  DialOutcome refused = dialTCP("127.0.0.1", refusedPort(), 1s);
  EXPECT_FALSE(refused.connected);
  EXPECT_TRUE(net::isConnRefused(refused.error)) << refused.error;

  SilentPort silent;
  DialOutcome quiet = dialTCP("127.0.0.1", silent.port, 200ms);
  EXPECT_FALSE(quiet.connected);
  EXPECT_EQ(quiet.error, "dial tcp 127.0.0.1:" + std::to_string(silent.port) + ": i/o timeout");
}

// An IPv6 gateway: the dialer takes the bare address, the texts bracket it.
TEST(MSPDial, IPv6Loopback) {
  Sock l(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (l.fd < 0 || ::bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) GTEST_SKIP() << "no ::1 here";
  ASSERT_EQ(::listen(l.fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin6_port);
  EXPECT_TRUE(dialTCP("::1", port, 1s).connected);
  l = Sock();  // closed: the next attempt is refused
  DialOutcome r = dialTCP("::1", port, 1s);
  EXPECT_FALSE(r.connected);
  EXPECT_EQ(r.error, "dial tcp [::1]:" + std::to_string(port) + ": connect: connection refused");
}

// ---- the gateway check

TEST(MSPGateway, ProbeOutcomes) {
  OpenPort open;
  SilentPort silent;
  const int refused = refusedPort();
  struct Case {
    const char* name;
    std::vector<int> ports;
    bool reachable;
    size_t dials;
  } cases[] = {
      {"open first", {open.port, silent.port, silent.port}, true, 1},
      {"refusal counts as alive", {refused, open.port}, true, 1},
      {"silent then refused", {silent.port, refused, open.port}, true, 2},
      {"silent then open", {silent.port, silent.port, open.port}, true, 3},
      {"all silent", {silent.port, silent.port, silent.port}, false, 3},
  };
  for (const auto& c : cases) {
    MSPProbeConfig cfg = loopbackConfig(c.ports);
    std::vector<int> tried;
    cfg.dial = [&](const std::string& host, int port, Duration limit) {
      tried.push_back(port);
      EXPECT_EQ(host, "127.0.0.1");
      EXPECT_EQ(limit, Duration(300ms));
      return dialTCP(host, port, limit);
    };
    MSPHealth m = CollectMSPHealth(gateway("127.0.0.1"), cfg);
    EXPECT_EQ(m.DefaultGateway, "127.0.0.1") << c.name;
    EXPECT_EQ(m.GatewayReachable, c.reachable) << c.name;
    EXPECT_EQ(tried.size(), c.dials) << c.name;
    if (!c.reachable) {
      EXPECT_EQ(m.GatewayRTTms, 0) << c.name;
      EXPECT_EQ(m.Findings,
                std::vector<std::string>{"Gateway padrão (127.0.0.1) NÃO responde — problema na LAN/Wi-Fi/cabo local "
                                         "(antes do provedor). Isola falha como local, não do ISP."})
          << c.name;
    }
  }
}

TEST(MSPGateway, DefaultsAndNoGateway) {
  MSPProbeConfig def = defaultMSPProbeConfig();
  EXPECT_EQ(def.gatewayPorts, (std::vector<int>{53, 80, 443}));
  EXPECT_EQ(def.perPort, Duration(700ms));

  for (const auto& net : {std::optional<NetInfo>{}, gateway("")}) {
    MSPProbeConfig cfg = loopbackConfig({53});
    bool dialled = false;
    cfg.dial = [&](const std::string&, int, Duration) {
      dialled = true;
      return DialOutcome{};
    };
    MSPHealth m = CollectMSPHealth(net, cfg);
    EXPECT_FALSE(dialled);
    EXPECT_FALSE(m.GatewayReachable);
    EXPECT_TRUE(m.Findings.empty());
  }
}

TEST(MSPGateway, RTTIsTheAnsweringAttempt) {
  MSPProbeConfig cfg = loopbackConfig({53, 80});
  cfg.dial = [](const std::string&, int port, Duration) {
    if (port == 53) return DialOutcome{false, "i/o timeout"};
    std::this_thread::sleep_for(60ms);
    return DialOutcome{false, "connect: connection refused"};
  };
  MSPHealth m = CollectMSPHealth(gateway("10.9.8.7"), cfg);
  EXPECT_TRUE(m.GatewayReachable);
  EXPECT_GE(m.GatewayRTTms, 60);
  ASSERT_EQ(m.Findings.size(), 1u);
  EXPECT_EQ(m.Findings[0], "Gateway responde mas com latência alta (~" + std::to_string(m.GatewayRTTms) +
                               "ms) — possível saturação de LAN ou Wi-Fi fraco.");
}

// ---- proxy variables

TEST(MSPProxy, VariableOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    bool configured;
    std::string server;
  } cases[] = {
      {{}, false, ""},
      {{{"HTTP_PROXY", "http://d:1"}}, true, "http://d:1"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://B:2"}, {"http_proxy", "http://c:3"}}, true, "http://B:2"},
      {{{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://B:2"}}, true, "http://a:1"},
      {{{"http_proxy", "http://c:3"}, {"HTTP_PROXY", "http://d:4"}}, true, "http://c:3"},
      {{{"no_proxy", "x"}, {"ALL_PROXY", "socks5://e:5"}}, false, ""},
      // A proxy's password never enters the record (report, JSON, share,
      // webhook all read it from there); the user name stays.
      {{{"https_proxy", "http://ana:segredo@proxy:3128"}}, true, "http://ana:***@proxy:3128"},
      {{{"http_proxy", "ana:se@gr:edo@proxy:3128/"}}, true, "ana:***@proxy:3128/"},
      {{{"HTTPS_PROXY", "http://ana@proxy:3128"}}, true, "http://ana@proxy:3128"},
  };
  for (const auto& c : cases) {
    MSPProbeConfig cfg = loopbackConfig({});
    cfg.getenv = [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    MSPHealth m = CollectMSPHealth(std::nullopt, cfg);
    EXPECT_EQ(m.ProxyConfigured, c.configured) << c.server;
    EXPECT_EQ(m.ProxyServer, c.server);
    EXPECT_EQ(m.ProxyAutoURL, "");
    EXPECT_FALSE(m.ProxyAutoDetect);
    if (c.configured) {
      EXPECT_EQ(m.Findings, std::vector<std::string>{"Proxy estático configurado (" + c.server +
                                                     ") — conexões passam por ele; se o app não respeita o proxy, "
                                                     "pode falhar mesmo com internet OK."});
    }
  }
}

TEST(MSPProxy, DefaultConfigReadsTheProcessEnvironment) {
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved[n] = v ? std::optional<std::string>(v) : std::nullopt;
    ::unsetenv(n);
  }
  ::setenv("https_proxy", "", 1);
  ::setenv("HTTPS_PROXY", "http://proxy.corp:3128", 1);
  MSPHealth m;
  collectProxyConfig(m, defaultMSPProbeConfig());
  for (const char* n : names) {
    if (saved[n]) ::setenv(n, saved[n]->c_str(), 1);
    else ::unsetenv(n);
  }
  EXPECT_TRUE(m.ProxyConfigured);
  EXPECT_EQ(m.ProxyServer, "http://proxy.corp:3128");
}

// ---- APIPA

// An interface as the listing gives it, from dotted IPv4 texts.
net::Interface v4Iface(const char* name, bool up, bool loopback, std::vector<const char*> addrs) {
  net::Interface i;
  i.name = name;
  i.up = up;
  i.loopback = loopback;
  for (const char* a : addrs) i.addrs.push_back(*net::parseCIDR(std::string(a) + "/16"));
  return i;
}

TEST(MSPAPIPA, OnlyLinkLocalInterfaces) {
  struct Case {
    const char* name;
    std::vector<net::Interface> ifaces;
    std::string want;
  } cases[] = {
      {"none", {}, ""},
      {"link-local only", {v4Iface("lo", true, true, {"127.0.0.1"}), v4Iface("eth0", true, false, {"169.254.10.20"})}, "eth0"},
      {"also routable", {v4Iface("eth0", true, false, {"169.254.10.20", "192.168.1.5"})}, ""},
      {"down", {v4Iface("eth0", false, false, {"169.254.10.20"})}, ""},
      {"loopback flagged", {v4Iface("lo9", true, true, {"169.254.1.1"})}, ""},
      {"no ipv4", {v4Iface("wg0", true, false, {})}, ""},
      {"169.25 lookalike", {v4Iface("eth0", true, false, {"169.25.4.1"})}, ""},
      {"169.2540 lookalike", {v4Iface("eth0", true, false, {"169.255.0.1"})}, ""},
      {"last wins", {v4Iface("eth0", true, false, {"169.254.1.1"}), v4Iface("wlan0", true, false, {"169.254.2.2"})}, "wlan0"},
  };
  for (const auto& c : cases) EXPECT_EQ(findAPIPAInterface(c.ifaces), c.want) << c.name;
}

// A spare port without a lease beside the adapter that carries the default
// route is no DHCP failure of this machine; on the route's own adapter it is.
TEST(MSPAPIPA, OnlyTheDefaultRoutesInterfaceCounts) {
  const std::vector<net::Interface> ifaces = {v4Iface("eth0", true, false, {"169.254.10.20"}),
                                              v4Iface("wlan0", true, false, {"192.168.1.5"})};
  EXPECT_EQ(findAPIPAInterface(ifaces, "wlan0"), "");
  EXPECT_EQ(findAPIPAInterface(ifaces, "eth0"), "eth0");
  EXPECT_EQ(findAPIPAInterface(ifaces, ""), "eth0");  // no default route at all
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t0100FEA9\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n";
  EXPECT_EQ(parseDefaultRouteInterface(table), "wlan0");
  EXPECT_EQ(parseDefaultRouteInterface("Iface\tDestination\n"), "");
  MSPProbeConfig cfg = loopbackConfig({});
  cfg.interfaces = [&] { return ifaces; };
  cfg.defaultRouteInterface = [] { return std::string("wlan0"); };
  EXPECT_FALSE(CollectMSPHealth(std::nullopt, cfg).APIPADetected);
}

TEST(MSPAPIPA, FindingOrderProxyAPIPAGateway) {
  MSPProbeConfig cfg = loopbackConfig({53});
  cfg.getenv = [](const char* n) { return std::string(n) == "http_proxy" ? "http://p:8080" : ""; };
  cfg.interfaces = [] { return std::vector<net::Interface>{v4Iface("enp3s0", true, false, {"169.254.77.1"})}; };
  cfg.dial = [](const std::string&, int, Duration) { return DialOutcome{false, "i/o timeout"}; };
  MSPHealth m = CollectMSPHealth(gateway("192.168.0.1"), cfg);
  EXPECT_TRUE(m.APIPADetected);
  EXPECT_EQ(m.APIPAInterface, "enp3s0");
  EXPECT_EQ(m.Findings,
            (std::vector<std::string>{
                "Proxy estático configurado (http://p:8080) — conexões passam por ele; se o app não respeita o "
                "proxy, pode falhar mesmo com internet OK.",
                "Endereço APIPA (169.254.x.x) na interface enp3s0 — o DHCP FALHOU. A máquina não obteve IP válido; "
                "sem conectividade de rede real.",
                "Gateway padrão (192.168.0.1) NÃO responde — problema na LAN/Wi-Fi/cabo local (antes do provedor). "
                "Isola falha como local, não do ISP.",
            }));
}

TEST(MSPAPIPA, LiveListHasLoopback) {
  // The live reader must at least see this machine's loopback interface.
  bool sawLoopback = false;
  for (const auto& i : net::listInterfaces())
    if (i.loopback && !i.addrs.empty()) sawLoopback = true;
  EXPECT_TRUE(sawLoopback);
}

// ---- findings from fields

TEST(MSPFindings, LatencyBoundary) {
  struct Case {
    bool reachable;
    int rtt;
    size_t want;
  } cases[] = {{true, 50, 0}, {true, 51, 1}, {true, 0, 0}, {false, 0, 1}};
  for (const auto& c : cases) {
    MSPHealth m;
    m.DefaultGateway = "192.168.0.1";
    m.GatewayReachable = c.reachable;
    m.GatewayRTTms = c.rtt;
    buildMSPFindings(m);
    EXPECT_EQ(m.Findings.size(), c.want) << c.rtt;
  }
  MSPHealth m;
  m.ProxyConfigured = true;  // configured but no value: no proxy finding
  buildMSPFindings(m);
  EXPECT_TRUE(m.Findings.empty());
}

}  // namespace
}  // namespace corvane
