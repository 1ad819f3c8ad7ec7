// The MTU of the primary interface, and the path MTU as one TCP connection
// to an address literal sees it: the segment size both ends agreed on and
// the MTU the kernel holds for the route.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include "base/text.h"
#include "collect/web/mtu.h"
#include "net/dial.h"
#include "net/ip.h"

namespace corvane {

MTUResult computeMTU(const std::string& primaryAdapter, const std::vector<net::Interface>& ifaces,
                     std::optional<TCPPathProbe> probe) {
  MTUResult r;
  r.Interface = primaryAdapter;
  r.IfaceMTU = -1;
  r.PathMTU = -1;
  if (!primaryAdapter.empty()) {
    for (const auto& i : ifaces)
      if (i.name == primaryAdapter) {
        r.IfaceMTU = i.mtu;
        break;
      }
  }
  if (r.IfaceMTU < 0) {
    static const char* const skip[] = {"npcap", "loopback", "vethernet", "virtual", "vmware", "hyper-v"};
    for (const auto& i : ifaces) {
      if (!i.up || i.loopback || !i.hasGlobalUnicast()) continue;
      std::string lower = toLower(i.name);
      bool virt = false;
      for (const char* s : skip) virt = virt || contains(lower, s);
      if (virt) continue;
      r.IfaceMTU = i.mtu;
      r.Interface = i.name;
      break;
    }
  }
  if (probe) {
    // No packet larger than the route or the interface carries leaves this
    // host, whatever MSS the far end would accept.
    r.PathMTU = probe->MSS + probe->HeaderBytes;
    if (probe->RouteMTU > 0) r.PathMTU = std::min(r.PathMTU, probe->RouteMTU);
    if (r.IfaceMTU > 0) r.PathMTU = std::min(r.PathMTU, r.IfaceMTU);
    r.Probed = true;
    if (r.PathMTU < r.IfaceMTU) r.Note = "Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho";
  } else {
    r.PathMTU = r.IfaceMTU;
    r.Note = "Path MTU não testável; assumindo MTU da interface";
  }
  if (r.PathMTU >= 1 && r.PathMTU <= 1279) r.Note = "MTU muito baixo (<1280) — IPv6 falha. Verificar VPN/MTU clamping.";
  return r;
}

std::optional<TCPPathProbe> probeTCPMSS(const std::string& host, int port, Duration timeout) {
  // Only an address literal is probed: the path check must not depend on DNS.
  if (!net::isIPLiteral(host)) return std::nullopt;
  auto c = net::dial("tcp", host, port, timeout);
  if (!c.err.empty()) return std::nullopt;
  TCPPathProbe p;
  bool v6 = c.remote.family() == AF_INET6;
  p.HeaderBytes = v6 ? 60 : 40;
  // The sending MSS of the connection is the smaller of both sides' MSS
  // options (and of the route), less the timestamp option when it was
  // negotiated: add those 12 bytes back to get the segment size the path
  // takes.
  tcp_info ti{};
  socklen_t len = sizeof ti;
  if (getsockopt(c.fd.get(), IPPROTO_TCP, TCP_INFO, &ti, &len) == 0 && ti.tcpi_snd_mss > 0) {
    p.MSS = static_cast<int>(ti.tcpi_snd_mss);
    if (ti.tcpi_options & TCPI_OPT_TIMESTAMPS) p.MSS += 12;
  } else {
    int mss = 0;
    len = sizeof mss;
    if (getsockopt(c.fd.get(), IPPROTO_TCP, TCP_MAXSEG, &mss, &len) != 0 || mss <= 0) return std::nullopt;
    p.MSS = mss;
  }
  int mtu = 0;
  len = sizeof mtu;
  if (getsockopt(c.fd.get(), v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_MTU : IP_MTU, &mtu, &len) == 0 && mtu > 0)
    p.RouteMTU = mtu;
  return p;
}

MTUResult GetMTUInfo(const std::string& primaryAdapter) {
  return computeMTU(primaryAdapter, net::listInterfaces(), probeTCPMSS());
}

}  // namespace corvane
