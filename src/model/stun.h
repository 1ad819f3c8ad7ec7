// Result records of the two STUN probes: NAT type and the Teams media path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// One Binding exchange with the public STUN server and the NAT verdict.
struct NATTypeResult {
  std::string NATType;  // "open", "behind-nat", "blocked", "unknown" or empty
  std::string MappedAddress;  // public ip:port seen by the server
  std::string LocalAddress;   // local ip:port of the UDP socket
  std::string Server;         // host:port
  long long RTTms = 0;
  bool Reachable = false;  // a reply datagram was received
  std::string Error;
};

// Whether UDP towards the Teams media relay (or the fallback) gets an answer.
struct TeamsVoIPResult {
  bool STUNReachable = false;
  long long RTTMs = 0;
  std::string STUNServer;  // the answering host:port
  std::string PublicIP;
  int PublicPort = 0;
  std::string Note;  // last failure met, kept even when a later server answered
};

void writeValue(json::Writer& w, const NATTypeResult& v);
void writeValue(json::Writer& w, const TeamsVoIPResult& v);

}  // namespace corvane
