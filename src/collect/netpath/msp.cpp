// MSP health: the first things an analyst checks when a user reports having
// no internet — a proxy forced through the environment, a default gateway
// that does not answer, and an interface that never got a DHCP lease.
#include "collect/netpath/msp.h"

#include <chrono>
#include <cstdlib>

#include "base/text.h"
#include "collect/netpath/netinfo.h"
#include "net/failure.h"
#include "net/dial.h"

namespace corvane {

namespace {

// Waits for a non-blocking connect to finish within `limit`; returns 0 on
// success, the socket error, or ETIMEDOUT.
}  // namespace

DialOutcome dialTCP(const std::string& host, int port, Duration limit) {
  net::Dialed c = net::dial("tcp", host, port, limit);
  return {c.err.empty(), c.err};
}

std::string findAPIPAInterface(const std::vector<net::Interface>& ifaces, const std::string& routeInterface) {
  std::string found;
  for (const auto& i : ifaces) {
    if (!i.up || i.loopback) continue;
    if (!routeInterface.empty() && i.name != routeInterface) continue;
    bool anyV4 = false, allLinkLocal = true;
    for (const auto& a : i.addrs) {
      if (!a.ip.is4()) continue;
      anyV4 = true;
      if (!a.ip.isLinkLocalUnicast()) allLinkLocal = false;
    }
    // A routable address beside the link-local one means DHCP (or a static
    // setting) did work; only a link-local-only interface is a failure.
    if (anyV4 && allLinkLocal) found = i.name;
  }
  return found;
}

MSPProbeConfig defaultMSPProbeConfig() {
  MSPProbeConfig cfg;
  cfg.dial = dialTCP;
  cfg.getenv = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  cfg.interfaces = [] { return net::listInterfaces(); };
  cfg.defaultRouteInterface = [] { return linuxDefaultRouteInterface(); };
  return cfg;
}

void collectProxyConfig(MSPHealth& m, const MSPProbeConfig& cfg) {
  m.ProxyServer = environmentProxy(cfg.getenv);
  m.ProxyConfigured = !m.ProxyServer.empty();
}

void collectGatewayHealth(MSPHealth& m, const std::optional<NetInfo>& net, const MSPProbeConfig& cfg) {
  m.DefaultGateway = net ? net->DefaultGateway : std::string();
  if (!m.DefaultGateway.empty() && cfg.dial) {
    for (int port : cfg.gatewayPorts) {
      const auto start = std::chrono::steady_clock::now();
      DialOutcome o = cfg.dial(m.DefaultGateway, port, cfg.perPort);
      const auto took = std::chrono::steady_clock::now() - start;
      // A refusal comes from the gateway's own TCP stack: it is alive.
      if (o.connected || net::isConnRefused(o.error)) {
        m.GatewayReachable = true;
        m.GatewayAnsweredBy = "tcp";
        m.GatewayRTTms = static_cast<int>(toMillis(std::chrono::duration_cast<Duration>(took)));
        break;
      }
    }
  }
  // Link-local addresses never reach NetInfo (its adapters drop them), so a
  // failed DHCP lease is read from the live interface list instead.
  if (cfg.interfaces) {
    std::string iface =
        findAPIPAInterface(cfg.interfaces(), cfg.defaultRouteInterface ? cfg.defaultRouteInterface() : "");
    if (!iface.empty()) {
      m.APIPADetected = true;
      m.APIPAInterface = iface;
    }
  }
}

MSPHealth CollectMSPHealth(const std::optional<NetInfo>& net, const MSPProbeConfig& cfg) {
  MSPHealth m;
  collectProxyConfig(m, cfg);
  collectGatewayHealth(m, net, cfg);
  buildMSPFindings(m);
  return m;
}

MSPHealth CollectMSPHealth(const std::optional<NetInfo>& net) {
  return CollectMSPHealth(net, defaultMSPProbeConfig());
}

}  // namespace corvane
