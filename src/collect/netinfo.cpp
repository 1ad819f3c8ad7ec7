#include "collect/netinfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>

#include "base/text.h"
#include "collect/hostpath.h"
#include "collect/netpath.h"

namespace corvane {

// ---------------------------------------------------------------- addresses

namespace {
constexpr std::array<uint8_t, 12> kV4Prefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
}

bool IPAddr::is4() const { return std::equal(kV4Prefix.begin(), kV4Prefix.end(), b.begin()); }

std::string IPAddr::str() const {
  if (is4()) return strf("%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
  uint16_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
  // Longest run of two or more zero groups becomes "::" (the first one on a tie).
  int bestStart = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    out += strf("%x", g[i]);
  }
  return out;
}

bool IPAddr::isLoopback() const {
  if (is4()) return b[12] == 127;
  for (int i = 0; i < 15; ++i)
    if (b[i] != 0) return false;
  return b[15] == 1;
}

bool IPAddr::isLinkLocalUnicast() const {
  if (is4()) return b[12] == 169 && b[13] == 254;
  return b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
}

std::optional<IPAddr> parseIP(std::string_view s) {
  if (s.empty() || s.size() > 64) return std::nullopt;
  std::string z(s);
  IPAddr a;
  in_addr v4{};
  if (z.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, z.c_str(), &v4) != 1) return std::nullopt;
    std::copy(kV4Prefix.begin(), kV4Prefix.end(), a.b.begin());
    std::memcpy(&a.b[12], &v4, 4);
    return a;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, z.c_str(), &v6) != 1) return std::nullopt;
  std::memcpy(a.b.data(), &v6, 16);
  return a;
}

std::optional<IPNet> parseCIDR(std::string_view s) {
  auto slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = parseIP(s.substr(0, slash));
  if (!ip) return std::nullopt;
  std::string_view bits = s.substr(slash + 1);
  if (bits.empty() || bits.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : bits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  bool v4 = s.substr(0, slash).find(':') == std::string_view::npos;
  if (n > (v4 ? 32 : 128)) return std::nullopt;
  IPNet net;
  net.ip = *ip;
  net.bits = v4 ? n + 96 : n;
  return net;
}

bool IPNet::contains(const IPAddr& a) const {
  // An IPv4 block never contains a plain IPv6 address.
  if (bits >= 96 && ip.is4() && !a.is4()) return false;
  int full = bits / 8, rest = bits % 8;
  for (int i = 0; i < full; ++i)
    if (ip.b[i] != a.b[i]) return false;
  if (rest) {
    uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
    if ((ip.b[full] & mask) != (a.b[full] & mask)) return false;
  }
  return true;
}

// ----------------------------------------------------------- interface list

namespace {

int prefixLen(const sockaddr* mask, int family) {
  if (!mask) return family == AF_INET ? 32 : 128;
  const uint8_t* p;
  int n;
  if (family == AF_INET) {
    p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr);
    n = 4;
  } else {
    p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
    n = 16;
  }
  int bits = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t v = p[i];
    while (v & 0x80) {
      ++bits;
      v = static_cast<uint8_t>(v << 1);
    }
    if (p[i] != 0xff) break;
  }
  return bits;
}

constexpr unsigned short kArphrdIP6GRE = 823;  // not in the libc header

// getifaddrs stores AF_PACKET addresses in a sockaddr_ll with room for 24
// address bytes (glibc and musl alike), past the 8 of the public struct, so
// 20-byte InfiniBand addresses arrive whole.
constexpr size_t kMaxHardwareLen = 24;

}  // namespace

// The hardware address as shown for the interface: empty when all zero, and
// never the tunnel endpoint address that IP-in-IP/GRE tunnels report there.
std::string hardwareText(const sockaddr_ll* ll) {
  size_t n = std::min<size_t>(ll->sll_halen, kMaxHardwareLen);
  const uint8_t* addr = reinterpret_cast<const uint8_t*>(ll) + offsetof(sockaddr_ll, sll_addr);
  if (n == 4 && (ll->sll_hatype == ARPHRD_TUNNEL || ll->sll_hatype == ARPHRD_IPGRE || ll->sll_hatype == ARPHRD_SIT))
    return "";
  if (n == 16 && (ll->sll_hatype == ARPHRD_TUNNEL6 || ll->sll_hatype == kArphrdIP6GRE)) return "";
  bool nonzero = false;
  for (size_t i = 0; i < n; ++i) nonzero |= addr[i] != 0;
  if (!nonzero) return "";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ':';
    out += strf("%02x", addr[i]);
  }
  return out;
}

std::vector<LiveInterface> listLiveInterfaces(std::string* err) {
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) {
    if (err) *err = "route ip+net: netlinkrib: " + errnoText(errno);
    return {};
  }
  struct Entry {
    unsigned index;
    LiveInterface iface;
  };
  std::vector<Entry> list;
  std::map<std::string, size_t> byName;
  auto entryFor = [&](const ifaddrs* ifa) -> LiveInterface& {
    auto it = byName.find(ifa->ifa_name);
    if (it != byName.end()) return list[it->second].iface;
    Entry e;
    e.index = if_nametoindex(ifa->ifa_name);
    e.iface.name = ifa->ifa_name;
    e.iface.up = ifa->ifa_flags & IFF_UP;
    e.iface.loopback = ifa->ifa_flags & IFF_LOOPBACK;
    byName[e.iface.name] = list.size();
    list.push_back(std::move(e));
    return list.back().iface;
  };
  for (ifaddrs* ifa = head; ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_name) continue;
    LiveInterface& li = entryFor(ifa);
    if (!ifa->ifa_addr) continue;
    int fam = ifa->ifa_addr->sa_family;
    if (fam == AF_PACKET) {
      auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
      li.hardwareAddr = hardwareText(ll);
      list[byName[li.name]].index = static_cast<unsigned>(ll->sll_ifindex);
    } else if (fam == AF_INET || fam == AF_INET6) {
      IPNet net;
      if (fam == AF_INET) {
        std::copy(kV4Prefix.begin(), kV4Prefix.end(), net.ip.b.begin());
        std::memcpy(&net.ip.b[12], &reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr, 4);
        net.bits = 96 + prefixLen(ifa->ifa_netmask, AF_INET);
      } else {
        std::memcpy(net.ip.b.data(), &reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr)->sin6_addr, 16);
        net.bits = prefixLen(ifa->ifa_netmask, AF_INET6);
      }
      li.addrs.push_back(net);
    }
  }
  freeifaddrs(head);
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
  std::vector<LiveInterface> out;
  out.reserve(list.size());
  for (auto& e : list) out.push_back(std::move(e.iface));
  return out;
}

// --------------------------------------------------------- gateway and DNS

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // anything else reads as 0, as the kernel never writes it
}
}  // namespace

std::string parseDefaultGateway(std::string_view routeTable) {
  auto lines = split(routeTable, "\n");
  for (size_t i = 1; i < lines.size(); ++i) {
    auto f = fields(lines[i]);
    if (f.size() < 3 || f[1] != "00000000" || f[2].size() != 8) continue;
    int b[4];
    for (int k = 0; k < 4; ++k) b[k] = hexDigit(f[2][2 * k]) * 16 + hexDigit(f[2][2 * k + 1]);
    // The kernel prints the address in host (little-endian) byte order.
    return strf("%d.%d.%d.%d", b[3], b[2], b[1], b[0]);
  }
  return "";
}

std::vector<std::string> parseResolvConf(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& raw : split(text, "\n")) {
    std::string line = trimSpace(raw);
    if (!startsWith(line, "nameserver ")) continue;
    std::string v = trimSpace(std::string_view(line).substr(11));
    if (!v.empty()) out.push_back(v);
  }
  return out;
}

std::string linuxDefaultGateway() {
  std::string data;
  if (!readFile(hostPath("/proc/net/route"), data)) return "";
  return parseDefaultGateway(data);
}

std::vector<std::string> linuxDNSServers() {
  std::string data;
  if (!readFile(hostPath("/etc/resolv.conf"), data)) return {};
  return parseResolvConf(data);
}

// ------------------------------------------------------------ VPN detection

const std::vector<vpnFingerprint> vpnFingerprints = {
    {"NetBird", {"netbird", "wgnetbird", "wt0"}, {"100.92.0.0/16"}, "TUN/WireGuard"},
    {"OpenVPN", {"openvpn", "tap-windows", "tap0901", "ovpn-dco", "data channel offload"}, {}, "TAP/TUN"},
    {"SonicWall NetExtender", {"sonicwall netextender", "netextender"}, {}, "SSL-VPN"},
    {"SonicWall Global VPN", {"sonicwall global vpn", "swvnic", "global vpn client"}, {}, "IPsec"},
    {"SonicWall Mobile Connect", {"sonicwall mobile connect", "mobile connect"}, {}, "SSL-VPN"},
    {"FortiClient VPN", {"forticlient", "fortissl", "fortivpn", "fortinet"}, {}, "SSL-VPN/IPsec"},
    {"ZeroTier", {"zerotier", "zttap"}, {}, "TUN/mesh"},
    {"Tailscale", {"tailscale"}, {"100.64.0.0/10"}, "TUN/WireGuard"},
    {"Cloudflare WARP", {"cloudflare warp", "cloudflarewarp", "warp"}, {"172.16.0.2/32", "100.96.0.0/12"},
     "TUN/WireGuard"},
    {"Palo Alto GlobalProtect", {"globalprotect", "pangp"}, {}, "SSL-VPN/IPsec"},
    {"Cisco AnyConnect", {"anyconnect", "cisco secure client", "cisco anyconnect"}, {}, "SSL-VPN"},
    {"WireGuard", {"wireguard", "wgpipe", "wg0"}, {}, "TUN/WireGuard"},
    {"NordVPN", {"nordvpn", "nordlynx"}, {}, "genérico"},
    {"ExpressVPN", {"expressvpn"}, {}, "genérico"},
    {"Surfshark", {"surfshark"}, {}, "genérico"},
    {"ProtonVPN", {"protonvpn"}, {}, "genérico"},
    {"Mullvad", {"mullvad"}, {}, "genérico"},
    {"Tunnelblick", {"tunnelblick"}, {}, "genérico"},
    {"", {"tun0", "tun1"}, {}, "TUN"},
    {"", {"tap0", "tap1"}, {}, "TAP"},
    {"", {"ppp0"}, {}, "PPP/PPPoE"},
};

const std::vector<std::string> virtualNoise = {
    "vethernet", "vmware virtual ethernet", "vmware nat", "vmware bridge", "hyper-v virtual ethernet",
    "loopback",  "isatap",                  "teredo",     "6to4",          "wsl",
    "bluetooth",
};

namespace {
const char* kEvidenceRange = "IP na faixa conhecida do produto";
const char* kUnknownSplit = "desconhecido";
}  // namespace

bool isVirtualNoise(std::string_view lowerText) {
  for (const auto& n : virtualNoise)
    if (contains(lowerText, n)) return true;
  return false;
}

bool ipInRanges(const std::vector<std::string>& addrs, const std::vector<std::string>& cidrs) {
  if (cidrs.empty()) return false;
  for (const auto& c : cidrs) {
    auto net = parseCIDR(c);
    if (!net) continue;
    for (const auto& a : addrs) {
      auto ip = parseIP(trimSpace(a));
      if (ip && net->contains(*ip)) return true;
    }
  }
  return false;
}

FingerprintMatch matchFingerprint(std::string_view lowerText, const std::vector<std::string>& addrs) {
  FingerprintMatch m;
  for (const auto& fp : vpnFingerprints) {
    for (const auto& sub : fp.NameMatch) {
      if (!contains(lowerText, sub)) continue;
      m.product = fp.Product;
      m.type = fp.Type;
      m.evidence.push_back("nome/descrição contém \"" + sub + "\"");
      if (ipInRanges(addrs, fp.IPRanges)) {
        m.evidence.push_back(kEvidenceRange);
        m.confidence = "alta";
      } else {
        m.confidence = fp.Product.empty() ? "média" : "alta";
      }
      return m;
    }
    if (!addrs.empty() && ipInRanges(addrs, fp.IPRanges)) {
      m.product = fp.Product;
      m.type = fp.Type;
      m.confidence = "média";
      m.evidence.push_back(kEvidenceRange);
      return m;
    }
  }
  return m;
}

std::string firstIPv4FromList(const std::vector<std::string>& addrs) {
  for (const auto& a : addrs) {
    std::string t = trimSpace(a);
    auto ip = parseIP(t);
    if (ip && ip->is4()) return t;
  }
  return addrs.empty() ? "" : addrs.front();
}

std::string firstIPv4(const LiveInterface& iface) {
  if (iface.addrsUnreadable) return "";
  for (const auto& n : iface.addrs)
    if (n.ip.is4()) return n.ip.str();
  return "";
}

bool classifyAdapter(const Adapter& a, VPNInfo& out) {
  FingerprintMatch m = matchFingerprint(toLower(a.Name + " " + a.Description), a.IPAddresses);
  if (m.confidence.empty()) return false;
  out = VPNInfo{};
  out.Product = m.product;
  out.Interface = a.Name;
  out.Type = m.type;
  out.AssignedIP = firstIPv4FromList(a.IPAddresses);
  out.Gateway = a.Gateway;
  out.DNS = a.DNSServers;
  out.SplitOrFull = kUnknownSplit;
  out.Confidence = m.confidence;
  out.Evidence = m.evidence;
  return true;
}

void classifyAdapters(const std::vector<Adapter>& adapters, std::vector<VPNInfo>& vpns,
                      std::set<std::string>& reported) {
  for (const auto& a : adapters) {
    if (isVirtualNoise(toLower(a.Name + " " + a.Description))) continue;
    VPNInfo v;
    if (!classifyAdapter(a, v) || reported.count(a.Name)) continue;
    reported.insert(a.Name);
    vpns.push_back(std::move(v));
  }
}

// Tunnels without a usable address never become adapters; the name alone
// still identifies them.
void scanLiveInterfaces(std::vector<VPNInfo>& vpns, std::set<std::string>& reported,
                        const InterfaceLister& lister) {
  std::string err;
  auto ifaces = lister(&err);
  if (!err.empty()) return;
  for (const auto& li : ifaces) {
    if (!li.up || reported.count(li.name)) continue;
    std::string lower = toLower(li.name);
    if (isVirtualNoise(lower)) continue;
    FingerprintMatch m = matchFingerprint(lower, {});
    if (m.confidence.empty()) continue;
    VPNInfo v;
    v.Product = m.product;
    v.Interface = li.name;
    v.Type = m.type;
    v.AssignedIP = firstIPv4(li);
    v.SplitOrFull = kUnknownSplit;
    v.Confidence = m.confidence;
    v.Evidence = m.evidence;
    reported.insert(li.name);
    vpns.push_back(std::move(v));
  }
}

std::vector<VPNInfo> DetectVPNs(const std::vector<Adapter>& adapters, const InterfaceLister& lister) {
  std::vector<VPNInfo> vpns;
  std::set<std::string> reported;
  classifyAdapters(adapters, vpns, reported);
  scanLiveInterfaces(vpns, reported, lister);
  return vpns;
}

// ----------------------------------------------------------------- collector

NetInfo GetNetInfo(std::string* err, const InterfaceLister& lister) {
  NetInfo info;
  std::string lerr;
  auto ifaces = lister(&lerr);
  if (!lerr.empty()) {
    if (err) *err = lerr;
    return NetInfo{};
  }
  for (const auto& li : ifaces) {
    if (!li.up || li.loopback) continue;
    if (li.addrsUnreadable || li.addrs.empty()) continue;
    Adapter a;
    a.Name = li.name;
    a.MACAddress = li.hardwareAddr;
    for (const auto& n : li.addrs) {
      if (n.ip.isLinkLocalUnicast() || n.ip.isLoopback()) continue;
      a.IPAddresses.push_back(n.ip.str());
    }
    if (a.IPAddresses.empty()) continue;
    std::string lower = toLower(a.Name);
    if (startsWith(lower, "wl") || contains(lower, "wlan") || contains(lower, "wifi")) a.WiFi = WiFiDetail{};
    info.Adapters.push_back(std::move(a));
  }
  std::string gateway = linuxDefaultGateway();
  if (!gateway.empty() && !info.Adapters.empty()) info.PrimaryAdapter = info.Adapters.front().Name;
  // A default route straight over a device (PPP, WireGuard, a tunnel) has no
  // gateway: its "0.0.0.0" is no address to ping (that would reach this very
  // machine), so no gateway is known.
  info.DefaultGateway = gateway == "0.0.0.0" ? "" : gateway;
  info.DNSServers = linuxDNSServers();
  for (auto& a : info.Adapters)
    if (a.DNSServers.empty()) a.DNSServers = info.DNSServers;
  info.VPNs = DetectVPNs(info.Adapters, lister);
  if (!info.VPNs.empty()) {
    const auto& first = info.VPNs.front();
    info.VPNDetected = first.Product.empty() ? "VPN/túnel (não identificado)" : first.Product;
    info.VPNInterface = first.Interface;
  }
  return info;
}

NetInfo GetNetInfo(std::string* err) { return GetNetInfo(err, listLiveInterfaces); }

}  // namespace corvane
