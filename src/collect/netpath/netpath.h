// Network path collectors: configuration and VPNs, ping/DNS/TCP, traceroute,
// kernel TCP counters and the replay time series, and the on-demand checks
// of one host (its ports, and whether it is reachable at all).
#pragma once

#include <string>
#include <vector>

#include "base/json_writer.h"  // Duration
#include "collect/netpath/tcphealth.h"  // ReplayHooks
#include "model/hostreach.h"
#include "model/net.h"
#include "model/reach.h"
#include "model/tcphealth.h"

namespace corvane {

NetInfo GetNetInfo(std::string* err);
std::vector<PingResult> RunPingTests(const std::string& gateway, const std::vector<std::string>& dnsServers);
std::vector<DnsResult> RunDNSTests();
std::vector<TcpResult> RunTCPTests();
std::vector<TracerouteResult> RunTraceroutes();
TCPHealth GetTCPHealth();
// hooks.urlTest is where the URL test plugs in; left empty, samples carry
// no URL test.
ReplayInfo RunReplay(int iterations, int intervalSec, const std::string& gateway,
                     const std::vector<std::string>& dnsServers, const std::string& targetURL,
                     const ReplayHooks& hooks = {});
PortCheckResult RunPortCheck(const std::string& host, const std::vector<int>& ports, Duration perPort);
HostReachResult RunHostReach(const std::string& target, const std::vector<VPNInfo>& vpns);

}  // namespace corvane
