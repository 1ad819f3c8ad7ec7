// Name lookups under a deadline that we enforce ourselves, whatever the
// resolver's own retries would take: the system resolver (getaddrinfo, with
// the hosts file and nsswitch as the user's other tools see them), and a
// resolver that asks given servers only (c-ares), for one family or both.
// Failures are worded by net/failure.h: "lookup <host>: i/o timeout",
// "... no such host", "... server misbehaving".
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/json_writer.h"  // Duration
#include "net/failure.h"
#include "net/ip.h"

namespace corvane::net {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

struct Lookup {
  std::vector<SockAddr> addrs;  // in resolver order, port filled in
  std::string err;              // "" on success
  Failure failure() const { return classifyFailure(err); }
  // The addresses as text, duplicates dropped, in order.
  std::vector<std::string> texts() const;
};

// Resolves `host` through the system resolver. `family` is AF_UNSPEC,
// AF_INET or AF_INET6; `socktype` SOCK_STREAM or SOCK_DGRAM. Literals never
// reach the resolver. When the deadline passes first the lookup is
// abandoned (its thread finishes on its own) and err ends in "i/o timeout".
// Deadline::max() waits for the resolver's own limits.
Lookup lookupHost(const std::string& host, int port, int family, int socktype, Deadline deadline);

// Which servers a direct DNS query goes to.
struct DNSQuery {
  std::string servers;     // "1.1.1.1:53,[::1]:5353"; "" = the system's resolv.conf
  Duration attemptTimeout{0};  // per try; 0 = the library's default
  int tries = 0;               // 0 = the library's default
  // Ask over TCP (length-prefixed messages) instead of UDP: a middlebox
  // that rewrites UDP/53 answers on the way usually leaves TCP/53 alone.
  bool tcp = false;
};

// A/AAAA lookup sent straight to DNS servers (no hosts file, no search
// domains when servers are given): `family` AF_INET6 asks AAAA only,
// AF_INET A only, AF_UNSPEC both. Errors name the server when one was
// given: "lookup <host> on <servers>: <reason>".
Lookup lookupDNS(const std::string& host, int family, const DNSQuery& q, Deadline deadline);

}  // namespace corvane::net
