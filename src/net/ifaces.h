// The one listing of the network interfaces: names, flags, MTU, hardware
// address and prefixed addresses, as the kernel reports them.
#pragma once

#include <linux/if_packet.h>

#include <string>
#include <vector>

#include "net/ip.h"

namespace corvane::net {

struct Interface {
  std::string name;
  unsigned index = 0;
  bool up = false;
  bool loopback = false;
  int mtu = 0;                   // 0 when the kernel would not say
  std::string hardwareAddr;      // lowercase "aa:bb:..", "" when none
  std::vector<IPNet> addrs;      // in the kernel's order
  bool addrsUnreadable = false;  // the address list could not be read

  // True when one of its addresses is a global unicast address.
  bool hasGlobalUnicast() const;
};

// Lists interfaces in index order; on failure returns {} and sets *err.
std::vector<Interface> listInterfaces(std::string* err = nullptr);

// The hardware address of an AF_PACKET entry of getifaddrs as lowercase
// "aa:bb:.." text; "" when it is all zero or a tunnel's endpoint address.
std::string hardwareText(const sockaddr_ll* ll);

}  // namespace corvane::net
