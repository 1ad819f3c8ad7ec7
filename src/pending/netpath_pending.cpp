// Placeholder until the network-path collectors land.
#include "collect/netpath.h"
#include "report/sections.h"

namespace corvane {
NetInfo GetNetInfo(std::string*) { return {}; }
std::vector<PingResult> RunPingTests(const std::string&, const std::vector<std::string>&) { return {}; }
std::vector<DnsResult> RunDNSTests() { return {}; }
std::vector<TcpResult> RunTCPTests() { return {}; }
std::vector<TracerouteResult> RunTraceroutes() { return {}; }
TCPHealth GetTCPHealth() { return {}; }
ReplayInfo RunReplay(int, int, const std::string&, const std::vector<std::string>&, const std::string&) { return {}; }
void writeNetSection(formatter&, const std::optional<NetInfo>&) {}
void writePingSection(formatter&, const std::vector<PingResult>&) {}
void writeDNSSection(formatter&, const std::vector<DnsResult>&) {}
void writeTCPSection(formatter&, const std::vector<TcpResult>&) {}
void writeTracerouteSection(formatter&, const std::vector<TracerouteResult>&) {}
void writeTCPHealthSection(formatter&, const std::optional<TCPHealth>&, const std::optional<NetInfo>&) {}
void writeReplaySection(formatter&, const std::optional<ReplayInfo>&) {}
}  // namespace corvane
