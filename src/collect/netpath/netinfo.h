// Network configuration: adapters, default gateway, resolver servers and
// VPN/tunnel fingerprinting. The pieces are split so tests can feed them a
// fixed interface list and fixture /proc and /etc trees.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/net.h"
#include "net/ifaces.h"

namespace corvane {

// Lists interfaces in index order; on failure returns {} and sets *err.
using InterfaceLister = std::function<std::vector<net::Interface>(std::string* err)>;

// The full collector with an injectable interface source.
NetInfo GetNetInfo(std::string* err, const InterfaceLister& lister);

// Readers of /proc/net/route and /etc/resolv.conf (through the fixture root)
// and the pure parsers behind them.
std::vector<std::string> linuxDNSServers();
// The servers names are sent to: /etc/resolv.conf's, or, when that only
// names systemd-resolved's local stub, the upstream servers the stub
// forwards to (its own resolv.conf), with the stub named apart.
struct Resolvers {
  std::vector<std::string> servers;
  std::string stub;  // "127.0.0.53 (systemd-resolved)"; "" when none
};
Resolvers linuxResolvers();
std::string parseDefaultGateway(std::string_view routeTable);
// The interface of the IPv4 default route with the lowest metric in
// /proc/net/route ("" when there is none), and the primary route's
// interface read live.
std::string parseDefaultRouteInterface(std::string_view routeTable);
std::string linuxDefaultRouteInterface();
std::vector<std::string> parseResolvConf(std::string_view text);

// A default route as /proc/net/route or /proc/net/ipv6_route list it.
struct DefaultRoute {
  std::string iface;
  std::string gateway;  // "" for a route straight over the device; IPv6
                        // link-local next hops carry their zone: "fe80::1%eth0"
  long long metric = 0;
  bool v6 = false;
};
// The default routes of both tables, IPv4 first, each family by metric.
std::vector<DefaultRoute> parseDefaultRoutes(std::string_view route4, std::string_view route6);

// The way to the internet: the interface and next hop the kernel picks for
// a public address (policy rules and every table included), IPv4 first and
// IPv6 when IPv4 has no way; read from the route files when the kernel
// cannot be asked (or a fixture tree stands in for it).
struct PrimaryRoute {
  std::string iface;    // "" when there is no way out
  std::string gateway;  // as DefaultRoute::gateway
  bool v6 = false;      // the way found is IPv6 (no IPv4 way out)
  int protocol = 0;     // who installed it, when the kernel said (16: DHCP)
};
PrimaryRoute primaryRoute();
// The same over default routes already read.
PrimaryRoute primaryRoute(const std::vector<DefaultRoute>& routes);

// True when a DHCP client's lease file (systemd-networkd, NetworkManager,
// dhclient) holds one of the interface's IPv4 addresses; a stale lease of
// an address the interface no longer has does not count.
bool hasDHCPLease(const std::string& iface, unsigned index, const std::vector<std::string>& addrs);

// The kind of tunnel an interface is by its device (/sys/class/net/<name>):
// "TUN", "TAP", "WireGuard", "PPP", "IPIP/GRE"; "" for anything else.
std::string tunnelKind(const std::string& iface);

// The DNS servers systemd-resolved keeps for one link (its per-link state
// file); empty when it keeps none.
std::vector<std::string> linkDNSServers(unsigned index);

// The proxy the environment sets (https_proxy, HTTPS_PROXY, http_proxy,
// HTTP_PROXY, first set wins), with any password masked as "user:***@";
// "" when none.
std::string environmentProxy(const std::function<std::string(const char*)>& getenv);

// VPN detection.
struct vpnFingerprint {
  std::string Product;
  std::vector<std::string> NameMatch;
  std::vector<std::string> IPRanges;
  std::string Type;
};
extern const std::vector<vpnFingerprint> vpnFingerprints;
extern const std::vector<std::string> virtualNoise;

struct FingerprintMatch {
  std::string product;
  std::string type;
  std::string confidence;  // "" when nothing matched
  std::vector<std::string> evidence;
};

std::vector<VPNInfo> DetectVPNs(const std::vector<Adapter>& adapters, const InterfaceLister& lister);
void classifyAdapters(const std::vector<Adapter>& adapters, std::vector<VPNInfo>& vpns,
                      std::set<std::string>& reported);
void scanLiveInterfaces(std::vector<VPNInfo>& vpns, std::set<std::string>& reported,
                        const InterfaceLister& lister);
bool classifyAdapter(const Adapter& a, VPNInfo& out);
FingerprintMatch matchFingerprint(std::string_view lowerText, const std::vector<std::string>& addrs);
bool ipInRanges(const std::vector<std::string>& addrs, const std::vector<std::string>& cidrs);
std::string firstIPv4FromList(const std::vector<std::string>& addrs);
std::string firstIPv4(const net::Interface& iface);
bool isVirtualNoise(std::string_view lowerText);

}  // namespace corvane
