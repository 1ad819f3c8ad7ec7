// Kernel TCP counters and the replay time series of the ping tests.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/reach.h"
#include "model/tcphealth.h"
#include "model/urltest.h"

namespace corvane {

// The counters of the second "Tcp:" line of a /proc/net/snmp text.
TCPHealth parseTCPSnmp(std::string_view text);

// The raw counters at one moment: /proc/net/snmp's Tcp line and the TcpExt
// line of /proc/net/netstat.
struct TCPCounters {
  long long OutSegs = 0, RetransSegs = 0, EstabResets = 0, ActiveOpens = 0, InSegs = 0;
  long long SynRetrans = 0, OFOQueue = 0;
  std::chrono::steady_clock::time_point at{};
  std::string note;  // why /proc/net/snmp was unreadable; "" when read
};
TCPCounters parseTCPCounters(std::string_view snmp, std::string_view netstat);
TCPCounters readTCPCounters();

// The record of what changed from `before` to `after`; with no `before`,
// the counters since boot.
TCPHealth tcpHealthOf(const std::optional<TCPCounters>& before, const TCPCounters& after);

// The counters now, against the run's start when it was read.
TCPHealth GetTCPHealth(const std::optional<TCPCounters>& runStart);

// What the replay needs from outside, replaceable so tests neither ping for
// real nor wait for the interval. An empty urlTest means the URL test is not
// run (samples carry no URL test).
struct ReplayHooks {
  std::function<std::vector<PingResult>(const std::string& gateway, const std::vector<std::string>& dnsServers)>
      pings;
  std::function<URLTestResult(const std::string& url, bool includePageSpeed)> urlTest;
  std::function<void(std::chrono::seconds)> sleep;
  std::function<Time()> clock;
};


}  // namespace corvane
