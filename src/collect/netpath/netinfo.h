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
std::string linuxDefaultGateway();
std::vector<std::string> linuxDNSServers();
std::string parseDefaultGateway(std::string_view routeTable);
// The interface of the IPv4 default route with the lowest metric in
// /proc/net/route ("" when there is none), and the same read live.
std::string parseDefaultRouteInterface(std::string_view routeTable);
std::string linuxDefaultRouteInterface();
std::vector<std::string> parseResolvConf(std::string_view text);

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
