// IPv6 readiness: local global addresses, AAAA lookups and TCP over IPv6,
// all targets under one shared time limit.
#pragma once

#include <string>
#include <vector>

#include "net/dial.h"
#include "net/ifaces.h"
#include "model/ipv6.h"

namespace corvane {

struct IPv6Target {
  std::string Host;
  int Port = 0;
};
extern const std::vector<IPv6Target> IPv6Targets;

// The addresses that make the host IPv6-capable: on up, non-loopback
// interfaces, IPv6 but not IPv4-mapped, loopback or fe80::/10.
std::vector<std::string> selectGlobalIPv6(const std::vector<net::Interface>& ifaces);

// "a: b: c" -> "c"; a text without separator is cut to 57 bytes + "..." past 60.
std::string shortenIPv6Err(const std::string& err);

IPv6TargetTest probeIPv6Target(net::Deadline shared, const std::string& host, int port);
IPv6TargetTest probeIPv6Target(net::Deadline shared, const std::string& host, int port,
                               const net::DNSQuery& dns, Duration connectLimit);

struct IPv6ProbeConfig {
  std::vector<IPv6Target> Targets;
  Duration SharedLimit;
  Duration ConnectLimit;
  net::DNSQuery DNS;  // where the AAAA lookups go; empty servers: the system configuration
};
IPv6Result runIPv6Probe(const IPv6ProbeConfig& cfg, const std::vector<net::Interface>& local);

}  // namespace corvane
