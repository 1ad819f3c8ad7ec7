// On-demand checks of one host named by the user: which TCP ports accept a
// connection, and whether the host is reachable at all (typically through a
// VPN).
#pragma once

#include "net/failure.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/hostreach.h"
#include "model/net.h"

namespace corvane {

extern const std::vector<int> DefaultPorts;

// Label of a well-known port ("HTTPS"); empty when unknown.
std::string portServiceLabel(int port);

struct CleanTarget {
  std::string Host;
  std::string Port;  // port text when the target had one, else empty
};
// Trims, drops a "scheme://", cuts at the first '/', '?' or '#', and splits
// host:port / [v6]:port.
CleanTarget cleanHostTarget(std::string_view in);

// host:port, bracketing a host that contains ':'.
std::string connectionAddress(const std::string& host, int port);

PortResult probeTCP(const std::string& host, int port, Duration limit);
std::pair<bool, int> pingHostOnce(const std::string& host);
// The liveness probe with its ports and limit open for tests.
std::pair<bool, int> pingHostOnce(const std::string& host, const std::vector<int>& ports, Duration limit);

bool isPrivateHost(std::string_view addr);
std::string buildHostReachSummary(const HostReachResult& r, const std::vector<VPNInfo>& vpns);

// RunHostReach with the liveness ports and per-port limit open for tests.
struct HostReachLimits {
  std::vector<int> LivenessPorts;
  Duration LivenessLimit;
  Duration PortLimit;
};
HostReachResult runHostReach(const std::string& target, const std::vector<VPNInfo>& vpns,
                             const HostReachLimits& limits);

}  // namespace corvane
