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
