#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Outcome of the captive-portal probe (plain-HTTP connectivity check).
struct CaptivePortalResult {
  bool Detected = false;
  std::string Endpoint;  // URL probed
  int Status = 0;        // HTTP status; 0 when no response
  std::string Note;
};

// One non-loopback host name mapping found in the hosts file.
struct HostsModification {
  std::string IP;
  std::string Hostname;
  std::string Comment;  // trimmed text after "#" on that line
};

// Comparison of the system resolver's answer with the public resolver's.
struct DNSHijackResult {
  std::string Domain;
  std::vector<std::string> IPsFromConfig;
  std::vector<std::string> IPsFromPublic;
  bool Match = false;  // at least one address in both lists
  std::string ConfigDNSServer;
  std::string Note;
  // The same question to the public resolver over TCP/53. Something on the
  // path that rewrites every UDP/53 answer makes the local and the public
  // UDP answers agree with each other; the TCP answer tells it apart.
  std::vector<std::string> IPsFromPublicTCP{};
  std::string PublicTCPError{};  // why the TCP lookup gave nothing; "" when it answered or was not tried
  bool Intercepted = false;    // both public lookups answered and share no address
};

// Both resolvers answered and no address is in both answers. A lookup
// that failed (a network that allows DNS only to its own resolvers) is no
// divergence.
inline bool dnsDiverged(const DNSHijackResult& r) {
  return !r.Match && !r.IPsFromConfig.empty() && !r.IPsFromPublic.empty();
}

// Either fault the check looks for: the configured resolver disagrees with
// the public one, or the public resolver's UDP answers were rewritten on
// the way.
inline bool dnsTampered(const DNSHijackResult& r) { return dnsDiverged(r) || r.Intercepted; }

// Results of the three concurrent connectivity checks.
struct ConnectivityInfo {
  std::optional<CaptivePortalResult> CaptivePortal;
  std::vector<HostsModification> HostsMods;
  std::optional<DNSHijackResult> DNSHijack;
};

// MTU of the primary interface and the path-MTU figure.
struct MTUResult {
  std::string Interface;
  int IfaceMTU = 0;  // the collector sets -1 when no interface was found
  int PathMTU = 0;   // the collector sets -1 when no figure was obtained
  bool Probed = false;  // PathMTU comes from the TCP probe
  std::string Note;
};

void writeValue(json::Writer& w, const CaptivePortalResult& v);
void writeValue(json::Writer& w, const HostsModification& v);
void writeValue(json::Writer& w, const DNSHijackResult& v);
void writeValue(json::Writer& w, const ConnectivityInfo& v);
void writeValue(json::Writer& w, const MTUResult& v);

}  // namespace corvane
