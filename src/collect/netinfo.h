// Network configuration: adapters, default gateway, resolver servers and
// VPN/tunnel fingerprinting. The pieces are split so tests can feed them a
// fixed interface list and fixture /proc and /etc trees.
#pragma once

#include <linux/if_packet.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/net.h"

namespace corvane {

// An IP address in 16-byte form; IPv4 is kept IPv4-mapped (::ffff:a.b.c.d)
// so IPv4 and IPv4-mapped IPv6 compare and match alike.
struct IPAddr {
  std::array<uint8_t, 16> b{};
  bool is4() const;  // IPv4 or IPv4-mapped
  std::string str() const;  // dotted for IPv4, RFC 5952 form for IPv6
  bool isLoopback() const;
  bool isLinkLocalUnicast() const;
};

// Strict textual parse (no zones, no leading zeros in IPv4 parts).
std::optional<IPAddr> parseIP(std::string_view s);

struct IPNet {
  IPAddr ip;     // the address as written (not masked)
  int bits = 0;  // prefix length in the address's own family
  bool contains(const IPAddr& a) const;
};
// "a.b.c.d/n" or "x::y/n".
std::optional<IPNet> parseCIDR(std::string_view s);

// One interface as the operating system lists it.
struct LiveInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::string hardwareAddr;      // lowercase "aa:bb:..", "" when none
  std::vector<IPNet> addrs;      // in the kernel's order
  bool addrsUnreadable = false;  // the address list could not be read
};

// The hardware address of an AF_PACKET entry of getifaddrs as lowercase
// "aa:bb:.." text; "" when it is all zero or a tunnel's endpoint address.
std::string hardwareText(const sockaddr_ll* ll);

// Lists interfaces in index order; on failure returns {} and sets *err.
using InterfaceLister = std::function<std::vector<LiveInterface>(std::string* err)>;
std::vector<LiveInterface> listLiveInterfaces(std::string* err);

// The full collector with an injectable interface source.
NetInfo GetNetInfo(std::string* err, const InterfaceLister& lister);

// Readers of /proc/net/route and /etc/resolv.conf (through the fixture root)
// and the pure parsers behind them.
std::string linuxDefaultGateway();
std::vector<std::string> linuxDNSServers();
std::string parseDefaultGateway(std::string_view routeTable);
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
std::string firstIPv4(const LiveInterface& iface);
bool isVirtualNoise(std::string_view lowerText);

}  // namespace corvane
