#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Outcome of one TCP connection attempt of the port check.
struct PortResult {
  int Port = 0;
  std::string Service;  // label of the port, else "TCP/<port>"
  bool Open = false;
  int RTTms = 0;        // until established or failed
  std::string Error;    // shortened connection error
};

// TCP ports tried on one host.
struct PortCheckResult {
  std::string Host;      // cleaned-up host; the raw input when it was blank
  std::string Resolved;  // first address the host resolves to
  std::vector<PortResult> Results;  // in the order of the port list
  int DurationMs = 0;    // whole probe, name resolution included
  std::string Error;
};

// Whether this machine can reach one host (typically behind a VPN).
struct HostReachResult {
  std::string Target;  // the user's text, unchanged
  std::string Host;
  int Port = 0;        // port given in the target, 0 when none
  std::string ResolvedIP;
  std::string DNSError;
  bool PingOK = false;  // answered the TCP liveness probe
  int PingRTTms = 0;
  std::vector<PortResult> PortResults;
  bool AnyPortOpen = false;
  std::string EgressIface;    // not determined by the probe
  std::string EgressGateway;  // not determined by the probe
  bool ViaVPN = false;        // not determined by the probe
  std::string VPNProduct;     // not determined by the probe
  std::string RouteNote;      // not determined by the probe
  std::string Summary;        // one-line verdict
  std::string Error;
};

void writeValue(json::Writer& w, const PortResult& v);
void writeValue(json::Writer& w, const PortCheckResult& v);
void writeValue(json::Writer& w, const HostReachResult& v);

}  // namespace corvane
