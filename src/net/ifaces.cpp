#include "net/ifaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>

#include "base/text.h"

namespace corvane::net {

bool Interface::hasGlobalUnicast() const {
  for (const auto& a : addrs)
    if (a.ip.isGlobalUnicast()) return true;
  return false;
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

std::vector<Interface> listInterfaces(std::string* err) {
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) {
    if (err) *err = "route ip+net: netlinkrib: " + errnoText(errno);
    return {};
  }
  struct Entry {
    unsigned index;
    Interface iface;
  };
  std::vector<Entry> list;
  std::map<std::string, size_t> byName;
  auto entryFor = [&](const ifaddrs* ifa) -> Interface& {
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
    Interface& li = entryFor(ifa);
    if (!ifa->ifa_addr) continue;
    int fam = ifa->ifa_addr->sa_family;
    if (fam == AF_PACKET) {
      auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
      li.hardwareAddr = hardwareText(ll);
      list[byName[li.name]].index = static_cast<unsigned>(ll->sll_ifindex);
    } else if (fam == AF_INET || fam == AF_INET6) {
      IPNet net;
      if (fam == AF_INET) {
        net.ip = IPAddr::fromV4(&reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr);
        net.bits = 96 + prefixLen(ifa->ifa_netmask, AF_INET);
      } else {
        net.ip = IPAddr::fromV6(&reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr)->sin6_addr);
        net.bits = prefixLen(ifa->ifa_netmask, AF_INET6);
      }
      li.addrs.push_back(net);
    }
  }
  freeifaddrs(head);
  // The MTU is not part of getifaddrs' answer; one datagram socket asks the
  // kernel for each interface.
  if (int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); s >= 0) {
    for (auto& e : list) {
      ifreq ifr{};
      std::strncpy(ifr.ifr_name, e.iface.name.c_str(), IFNAMSIZ - 1);
      if (::ioctl(s, SIOCGIFMTU, &ifr) == 0) e.iface.mtu = ifr.ifr_mtu;
    }
    ::close(s);
  }
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
  std::vector<Interface> out;
  out.reserve(list.size());
  for (auto& e : list) {
    e.iface.index = e.index;
    out.push_back(std::move(e.iface));
  }
  return out;
}

}  // namespace corvane::net
