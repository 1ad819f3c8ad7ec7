// Network path collectors: configuration and VPNs, ping/DNS/TCP, traceroute,
// kernel TCP counters and the replay time series.
#pragma once

#include <string>
#include <vector>

#include "collect/tcphealth.h"  // ReplayHooks
#include "model/diagdata.h"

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

}  // namespace corvane
