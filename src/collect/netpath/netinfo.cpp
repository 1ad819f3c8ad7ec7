#include "collect/netpath/netinfo.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "base/text.h"
#include "base/userinfo.h"
#include "collect/hostpath.h"
#include "model/endpoints.h"
#include "net/route.h"
#include "collect/netpath/netpath.h"

namespace corvane {

namespace {
// rtm_protocol of a route a DHCP client installed (RTPROT_DHCP).
constexpr int kRouteByDHCP = 16;
}  // namespace

// --------------------------------------------------------- gateway and DNS

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // anything else reads as 0, as the kernel never writes it
}

// An IPv4 address of /proc/net/route: eight hex digits in host
// (little-endian) byte order.
std::string routeIPv4(std::string_view hex) {
  int b[4];
  for (int k = 0; k < 4; ++k) b[k] = hexDigit(hex[2 * k]) * 16 + hexDigit(hex[2 * k + 1]);
  return strf("%d.%d.%d.%d", b[3], b[2], b[1], b[0]);
}
}  // namespace

std::string parseDefaultGateway(std::string_view routeTable) {
  auto lines = split(routeTable, "\n");
  for (size_t i = 1; i < lines.size(); ++i) {
    auto f = fields(lines[i]);
    if (f.size() < 3 || f[1] != "00000000" || f[2].size() != 8) continue;
    return routeIPv4(f[2]);
  }
  return "";
}

std::string parseDefaultRouteInterface(std::string_view routeTable) {
  auto routes = parseDefaultRoutes(routeTable, "");
  return routes.empty() ? "" : routes.front().iface;
}

std::string linuxDefaultRouteInterface() { return primaryRoute().iface; }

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

namespace {

// "fe80::1" on eth0 is only reachable as "fe80::1%eth0".
std::string zoned(const net::IPAddr& ip, const std::string& iface) {
  return ip.isLinkLocalUnicast() && !ip.is4() ? ip.str() + "%" + iface : ip.str();
}

bool parseHexNumber(std::string_view s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::vector<DefaultRoute> parseDefaultRoutes(std::string_view route4, std::string_view route6) {
  std::vector<DefaultRoute> v4, v6;
  auto lines = split(route4, "\n");
  for (size_t i = 1; i < lines.size(); ++i) {
    auto f = fields(lines[i]);
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    if (f.size() < 3 || f[1] != "00000000" || f[2].size() != 8) continue;
    if (f.size() >= 8 && f[7] != "00000000") continue;
    DefaultRoute r;
    r.iface = f[0];
    std::string gw = routeIPv4(f[2]);
    r.gateway = gw == "0.0.0.0" ? "" : gw;
    if (f.size() >= 7) {
      auto [p, ec] = std::from_chars(f[6].data(), f[6].data() + f[6].size(), r.metric);
      if (ec != std::errc() || p != f[6].data() + f[6].size()) continue;
    }
    v4.push_back(std::move(r));
  }
  // dest plen src plen nexthop metric refcnt use flags device, all hex.
  for (const auto& line : split(route6, "\n")) {
    auto f = fields(line);
    if (f.size() < 10 || f[0] != std::string(32, '0') || f[1] != "00" || f[4].size() != 32) continue;
    long long flags = 0, metric = 0;
    if (!parseHexNumber(f[8], flags) || !parseHexNumber(f[5], metric)) continue;
    // The kernel's own "unreachable" default (RTF_REJECT) over lo is no way out.
    if ((flags & 0x0200) != 0 || f[9] == "lo") continue;
    std::array<uint8_t, 16> raw{};
    for (size_t k = 0; k < 16; ++k) raw[k] = static_cast<uint8_t>(hexDigit(f[4][2 * k]) * 16 + hexDigit(f[4][2 * k + 1]));
    net::IPAddr hop = net::IPAddr::fromV6(raw.data());
    DefaultRoute r;
    r.iface = f[9];
    r.gateway = hop.isUnspecified() ? "" : zoned(hop, r.iface);
    r.metric = metric;
    r.v6 = true;
    v6.push_back(std::move(r));
  }
  auto byMetric = [](const DefaultRoute& a, const DefaultRoute& b) { return a.metric < b.metric; };
  std::stable_sort(v4.begin(), v4.end(), byMetric);
  std::stable_sort(v6.begin(), v6.end(), byMetric);
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

namespace {
std::vector<DefaultRoute> linuxDefaultRoutes() {
  return parseDefaultRoutes(readHostFile("/proc/net/route"), readHostFile("/proc/net/ipv6_route"));
}
}  // namespace

PrimaryRoute primaryRoute() { return primaryRoute(linuxDefaultRoutes()); }

PrimaryRoute primaryRoute(const std::vector<DefaultRoute>& routes) {
  PrimaryRoute out;
  // IPv4 first, then IPv6; in each family the kernel's own answer (rules and
  // every table) when it can be asked live, else the main table's files.
  for (bool v6 : {false, true}) {
    if (fixtureRoot().empty()) {
      // An address this machine holds itself (a lab or a container that
      // carries a public address on lo) says nothing about the way out.
      const std::vector<std::string> probes =
          v6 ? std::vector<std::string>{endpoints::kGoogleDNS6}
             : std::vector<std::string>{endpoints::kGoogleDNS, endpoints::kCloudflareDNS};
      for (const std::string& probe : probes) {
        net::RouteChoice c = net::routeTo(*net::parseIP(probe));
        if (!c.err.empty() || c.local || c.iface == "lo") continue;
        out.iface = c.iface;
        out.gateway = c.gateway ? zoned(*c.gateway, c.iface) : "";
        out.v6 = v6;
        out.protocol = c.protocol;
        return out;
      }
    }
    for (const auto& r : routes)
      if (r.v6 == v6) {
        out.iface = r.iface;
        out.gateway = r.gateway;
        out.v6 = v6;
        return out;
      }
  }
  return out;
}

bool hasDHCPLease(const std::string& iface, unsigned index, const std::vector<std::string>& addrs) {
  std::vector<std::string> v4;
  for (const auto& a : addrs)
    if (auto ip = net::parseIP(a); ip && ip->is4()) v4.push_back(a);
  if (v4.empty() || iface.empty()) return false;
  auto holds = [&](const std::string& text) {
    for (const auto& a : v4)
      if (contains(text, "ADDRESS=" + a + "\n") || contains(text, "fixed-address " + a + ";")) return true;
    return false;
  };
  // systemd-networkd names its lease by interface index.
  if (index > 0 && holds(readHostFile("/run/systemd/netif/leases/" + std::to_string(index)))) return true;
  // NetworkManager: internal-<uuid>-<iface>.lease or dhclient-<uuid>-<iface>.lease;
  // dhclient: dhclient.<iface>.leases, or one file naming the interface inside.
  for (const char* dir : {"/var/lib/NetworkManager", "/var/lib/dhcp", "/var/lib/dhclient"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(hostPath(dir), ec)) {
      std::string name = e.path().filename().string();
      bool nmFile = endsWith(name, "-" + iface + ".lease");
      bool dhclientFile = endsWith(name, ".leases") &&
                          (contains(name, "." + iface + ".") || contains(name, "-" + iface + "."));
      bool sharedFile = name == "dhclient.leases";
      if (!nmFile && !dhclientFile && !sharedFile) continue;
      std::string text;
      if (!readFile(e.path().string(), text, 1 << 20)) continue;
      if (sharedFile && !contains(text, "interface \"" + iface + "\";")) continue;
      if (holds(text)) return true;
    }
  }
  return false;
}

std::vector<std::string> linkDNSServers(unsigned index) {
  std::vector<std::string> out;
  if (index == 0) return out;
  for (const auto& raw : split(readHostFile("/run/systemd/resolve/netif/" + std::to_string(index)), "\n")) {
    std::string line = trimSpace(raw);
    if (!startsWith(line, "SERVERS=")) continue;
    for (auto s : fields(std::string_view(line).substr(8))) {
      // "10.8.0.1#dns.example" or "fe80::1%3": the address alone.
      s = s.substr(0, s.find('#'));
      if (net::parseIP(s.substr(0, s.find('%')))) out.push_back(s);
    }
  }
  return out;
}

std::string environmentProxy(const std::function<std::string(const char*)>& getenv) {
  if (!getenv) return "";
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
    std::string v = getenv(name);
    // "http://user:secret@proxy:3128" is the usual authenticated setting:
    // the record keeps "user:***@", since everything that shows or sends
    // the record (report, JSON, share link, webhook) reads it from there.
    if (!v.empty()) return redactURLPassword(v);
  }
  return "";
}

std::vector<std::string> linuxDNSServers() { return linuxResolvers().servers; }

Resolvers linuxResolvers() {
  Resolvers r;
  std::string data;
  if (!readFile(hostPath("/etc/resolv.conf"), data)) return r;
  r.servers = parseResolvConf(data);
  // systemd-resolved's stub listens on 127.0.0.53 (127.0.0.54 in proxy
  // mode): pinging it measures loopback. The servers it forwards to are
  // in its own resolv.conf; those are the ones tested.
  bool stubOnly = !r.servers.empty() && std::all_of(r.servers.begin(), r.servers.end(), [](const std::string& s) {
    return s == "127.0.0.53" || s == "127.0.0.54";
  });
  if (!stubOnly) return r;
  std::string upstream;
  if (!readFile(hostPath("/run/systemd/resolve/resolv.conf"), upstream)) return r;
  auto servers = parseResolvConf(upstream);
  if (servers.empty()) return r;
  r.stub = r.servers.front() + " (systemd-resolved)";
  r.servers = std::move(servers);
  return r;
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
    auto block = net::parseCIDR(c);
    if (!block) continue;
    for (const auto& a : addrs) {
      auto ip = net::parseIP(trimSpace(a));
      if (ip && block->contains(*ip)) return true;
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
    auto ip = net::parseIP(t);
    if (ip && ip->is4()) return t;
  }
  return addrs.empty() ? "" : addrs.front();
}

std::string firstIPv4(const net::Interface& iface) {
  if (iface.addrsUnreadable) return "";
  for (const auto& n : iface.addrs)
    if (n.ip.is4()) return n.ip.str();
  return "";
}

std::string tunnelKind(const std::string& iface) {
  if (iface.empty() || iface.find('/') != std::string::npos || iface == "." || iface == "..") return "";
  const std::string dir = "/sys/class/net/" + iface + "/";
  std::string flags = trimSpace(readHostFile(dir + "tun_flags"));
  if (!flags.empty()) {
    long long v = 0;
    std::string hex = startsWith(flags, "0x") ? flags.substr(2) : flags;
    auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (ec == std::errc() && (v & 0x0002)) return "TAP";
    return "TUN";
  }
  if (contains(readHostFile(dir + "uevent"), "DEVTYPE=wireguard")) return "WireGuard";
  std::string type = trimSpace(readHostFile(dir + "type"));
  if (type == "512") return "PPP";
  // ARPHRD_TUNNEL, TUNNEL6, SIT, IPGRE, IP6GRE.
  if (type == "768" || type == "769" || type == "776" || type == "778" || type == "823") return "IPIP/GRE";
  return "";
}

namespace {

// Linux names of VPN clients' devices, for tunnels the description-based
// table above does not name.
struct LinuxTunnelName {
  const char* prefix;
  const char* product;
};
const LinuxTunnelName kLinuxTunnelNames[] = {
    {"gpd", "Palo Alto GlobalProtect"}, {"cscotun", "Cisco AnyConnect"}, {"proton", "ProtonVPN"},
    {"pvpn", "ProtonVPN"},              {"nordlynx", "NordVPN"},         {"nordtun", "NordVPN"},
    {"wg-mullvad", "Mullvad"},          {"tailscale", "Tailscale"},      {"zt", "ZeroTier"},
    {"wt", "NetBird"},                  {"cloudflarewarp", "Cloudflare WARP"}, {"forti", "FortiClient VPN"},
};

// libvirt's and QEMU's guest NICs are TAP devices too, and no VPN.
bool isVMTap(std::string_view lowerName) { return startsWith(lowerName, "vnet") || startsWith(lowerName, "macvtap"); }

// A match made from the device kind: the product from the Linux name table
// (WireGuard for a bare WireGuard device), else a generic tunnel.
FingerprintMatch matchTunnelDevice(const std::string& name, const std::string& kind) {
  FingerprintMatch m;
  std::string lower = toLower(name);
  if (kind.empty() || isVMTap(lower)) return m;
  for (const auto& t : kLinuxTunnelNames)
    if (startsWith(lower, t.prefix)) {
      m.product = t.product;
      break;
    }
  if (m.product.empty() && kind == "WireGuard") m.product = "WireGuard";
  m.type = kind;
  m.confidence = m.product.empty() ? "média" : "alta";
  m.evidence.push_back("dispositivo " + kind + " (/sys/class/net/" + name + ")");
  return m;
}

// The name tables first; a device that is a tunnel by kind fills in what
// they could not name, and says so.
FingerprintMatch matchInterface(const std::string& name, std::string_view lowerText,
                                const std::vector<std::string>& addrs) {
  FingerprintMatch m = matchFingerprint(lowerText, addrs);
  FingerprintMatch dev = matchTunnelDevice(name, tunnelKind(name));
  if (dev.confidence.empty()) return m;
  if (m.confidence.empty() || (m.product.empty() && !dev.product.empty())) return dev;
  m.evidence.insert(m.evidence.end(), dev.evidence.begin(), dev.evidence.end());
  return m;
}

}  // namespace

bool classifyAdapter(const Adapter& a, VPNInfo& out) {
  FingerprintMatch m = matchInterface(a.Name, toLower(a.Name + " " + a.Description), a.IPAddresses);
  if (m.confidence.empty()) return false;
  out = VPNInfo{};
  out.Product = m.product;
  out.Interface = a.Name;
  out.Type = m.type;
  out.AssignedIP = firstIPv4FromList(a.IPAddresses);
  out.Gateway = a.Gateway;
  // The system's resolvers are not the tunnel's: its own are filled in
  // only where the system keeps them per link.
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
    FingerprintMatch m = matchInterface(li.name, lower, {});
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

namespace {
Adapter adapterOf(const net::Interface& li, std::vector<std::string> ips) {
  Adapter a;
  a.Name = li.name;
  a.MACAddress = li.hardwareAddr;
  a.IPAddresses = std::move(ips);
  std::string lower = toLower(a.Name);
  if (startsWith(lower, "wl") || contains(lower, "wlan") || contains(lower, "wifi")) a.WiFi = WiFiDetail{};
  return a;
}
}  // namespace

NetInfo GetNetInfo(std::string* err, const InterfaceLister& lister) {
  NetInfo info;
  std::vector<unsigned> adapterIndex;  // beside info.Adapters
  std::string lerr;
  auto ifaces = lister(&lerr);
  if (!lerr.empty()) {
    if (err) *err = lerr;
    return NetInfo{};
  }
  for (const auto& li : ifaces) {
    if (!li.up || li.loopback) continue;
    if (li.addrsUnreadable || li.addrs.empty()) continue;
    std::vector<std::string> ips;
    for (const auto& n : li.addrs) {
      if (n.ip.isLinkLocalUnicast() || n.ip.isLoopback()) continue;
      ips.push_back(n.ip.str());
    }
    if (ips.empty()) continue;
    info.Adapters.push_back(adapterOf(li, std::move(ips)));
    adapterIndex.push_back(li.index);
  }
  // The adapter that carries the way to the internet, not the first one
  // listed. A default route straight over a device (PPP, WireGuard, a
  // tunnel) has no gateway: nothing to ping there.
  const auto routes = linuxDefaultRoutes();
  PrimaryRoute primary = primaryRoute(routes);
  info.PrimaryAdapter = primary.iface;
  info.DefaultGateway = primary.gateway;
  info.IPv6Only = primary.v6;
  Resolvers resolvers = linuxResolvers();
  info.DNSServers = resolvers.servers;
  info.DNSStub = resolvers.stub;
  for (auto& a : info.Adapters) {
    if (a.DNSServers.empty()) a.DNSServers = info.DNSServers;
    // Each adapter's own default route (its best one, IPv4 first); the
    // primary adapter's next hop is the one the kernel chose.
    for (const auto& r : routes)
      if (r.iface == a.Name) {
        a.Gateway = r.gateway;
        break;
      }
    if (a.Name == primary.iface && !primary.gateway.empty()) a.Gateway = primary.gateway;
    a.DHCPEnabled = primary.protocol == kRouteByDHCP && a.Name == primary.iface;
  }
  for (size_t i = 0; i < info.Adapters.size(); ++i) {
    Adapter& a = info.Adapters[i];
    if (!a.DHCPEnabled) a.DHCPEnabled = hasDHCPLease(a.Name, adapterIndex[i], a.IPAddresses);
  }
  info.ProxyServer = environmentProxy([](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  });
  info.ProxyEnabled = !info.ProxyServer.empty();
  info.VPNs = DetectVPNs(info.Adapters, lister);
  for (auto& v : info.VPNs)
    for (const auto& li : ifaces)
      if (li.name == v.Interface) v.DNS = linkDNSServers(li.index);
  if (!info.VPNs.empty()) {
    const auto& first = info.VPNs.front();
    info.VPNDetected = first.Product.empty() ? "VPN/túnel (não identificado)" : first.Product;
    info.VPNInterface = first.Interface;
  }
  return info;
}

NetInfo GetNetInfo(std::string* err) { return GetNetInfo(err, [](std::string* e) { return net::listInterfaces(e); }); }

}  // namespace corvane
