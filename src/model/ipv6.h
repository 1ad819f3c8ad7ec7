// Result records of the IPv6 probe: local addresses, AAAA lookups and TCPv6.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Lookup and connection test of one dual-stack target.
struct IPv6TargetTest {
  std::string Hostname;
  bool AAAAResolved = false;
  std::string AAAAAddress;  // first address returned
  bool TCPv6Connected = false;
  int TCPv6Port = 0;
  long long TCPv6RTTms = 0;  // set also when the connection failed
  std::string Error;
};

// The whole IPv6 probe.
struct IPv6Result {
  bool HasIPv6Address = false;  // global or unique-local on an up, non-loopback iface
  std::vector<std::string> IPv6Addresses;
  bool AAAAResolves = false;
  bool TCPv6Reachable = false;
  std::vector<IPv6TargetTest> Targets;  // table order
  long long DurationMs = 0;
  std::string Error;  // not set by the probe; kept for the JSON form
};

void writeValue(json::Writer& w, const IPv6TargetTest& v);
void writeValue(json::Writer& w, const IPv6Result& v);

}  // namespace corvane
