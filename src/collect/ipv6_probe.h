// IPv6 readiness: local global addresses, AAAA lookups and TCP over IPv6,
// all targets under one shared time limit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "collect/sockdial.h"
#include "model/ipv6.h"

namespace corvane {

struct IPv6Target {
  std::string Host;
  int Port = 0;
};
extern const std::vector<IPv6Target> IPv6Targets;

// One address of one interface, as the interface listing gives it.
struct LocalIfAddr {
  bool Up = false;
  bool Loopback = false;
  bool HasPrefix = false;  // listed with a netmask
  int Family = 0;          // AF_INET or AF_INET6
  std::array<uint8_t, 16> Bytes{};  // 4 or 16 significant bytes
};

// The addresses that make the host IPv6-capable: on up, non-loopback
// interfaces, with a prefix, IPv6 but not IPv4-mapped, loopback or fe80::/10.
std::vector<std::string> selectGlobalIPv6(const std::vector<LocalIfAddr>& addrs);
std::vector<LocalIfAddr> listLocalIfAddrs();

// Where the AAAA lookups go. Empty servers: the system configuration
// (resolv.conf and the hosts file). Tests point this at a loopback server.
struct AAAAResolverConfig {
  std::string Servers;  // c-ares CSV form, e.g. "127.0.0.1:5353"
  int TimeoutMs = 0;    // per-try resolver timeout; 0 = library default
  int Tries = 0;        // 0 = library default
};

struct AAAALookup {
  std::vector<std::string> Addrs;
  std::string Err;
};
// AAAA-only lookup that gives up at `deadline` however the resolver behaves.
AAAALookup lookupAAAA(const std::string& host, sock::Deadline deadline, const AAAAResolverConfig& cfg);

// "a: b: c" -> "c"; a text without separator is cut to 57 bytes + "..." past 60.
std::string shortenIPv6Err(const std::string& err);

IPv6TargetTest probeIPv6Target(sock::Deadline shared, const std::string& host, int port);
IPv6TargetTest probeIPv6Target(sock::Deadline shared, const std::string& host, int port,
                               const AAAAResolverConfig& dns, Duration connectLimit);

struct IPv6ProbeConfig {
  std::vector<IPv6Target> Targets;
  Duration SharedLimit;
  Duration ConnectLimit;
  AAAAResolverConfig DNS;
};
IPv6Result runIPv6Probe(const IPv6ProbeConfig& cfg, const std::vector<LocalIfAddr>& local);

}  // namespace corvane
