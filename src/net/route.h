// Which way the kernel would send a packet to an address: the same lookup
// `ip route get` makes, policy rules and every routing table included. No
// packet is sent.
#pragma once

#include <optional>
#include <string>

#include "net/ip.h"

namespace corvane::net {

struct RouteChoice {
  std::string iface;               // outgoing interface
  std::optional<IPAddr> gateway;   // next hop; none for a route straight over the device
  int protocol = 0;                // who installed the route (RTPROT_*: 16 is DHCP)
  bool local = false;              // the address is this machine's own
  std::string err;                 // "" on success, e.g. "route get: network is unreachable"
};

RouteChoice routeTo(const IPAddr& dst);

}  // namespace corvane::net
