// Placeholder until the socket probes land.
#include "collect/sockets.h"
#include "report/sections.h"

namespace corvane {
NTPDriftResult RunNTPDriftProbe() { return {}; }
NATTypeResult RunSTUNProbe() { return {}; }
TeamsVoIPResult RunTeamsVoIPProbe() { return {}; }
IPv6Result RunIPv6Probe() { return {}; }
PortCheckResult RunPortCheck(const std::string&, const std::vector<int>&, Duration) { return {}; }
HostReachResult RunHostReach(const std::string&, const std::vector<VPNInfo>&) { return {}; }
void writeNTPDriftSection(formatter&, const std::optional<NTPDriftResult>&) {}
void writeNATSTUNSection(formatter&, const std::optional<NATTypeResult>&) {}
void writeTeamsVoIPSection(formatter&, const std::optional<TeamsVoIPResult>&) {}
void writeIPv6Section(formatter&, const std::optional<IPv6Result>&) {}
void writePortCheckSection(formatter&, const std::optional<PortCheckResult>&) {}
void writeHostReachSection(formatter&, const std::optional<HostReachResult>&) {}
}  // namespace corvane
