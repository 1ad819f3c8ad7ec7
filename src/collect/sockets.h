// Socket probes: NTP drift, STUN/NAT and Teams VoIP, IPv6, ports, host reach.
#pragma once

#include <string>
#include <vector>

#include "model/diagdata.h"

namespace corvane {

NTPDriftResult RunNTPDriftProbe();
NATTypeResult RunSTUNProbe();
TeamsVoIPResult RunTeamsVoIPProbe();
IPv6Result RunIPv6Probe();
PortCheckResult RunPortCheck(const std::string& host, const std::vector<int>& ports, Duration perPort);
HostReachResult RunHostReach(const std::string& target, const std::vector<VPNInfo>& vpns);

}  // namespace corvane
