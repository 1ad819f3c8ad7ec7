// Web measurements: URL test, speed test, connectivity checks and MTU.
#pragma once

#include <string>

#include "report/diagdata.h"

namespace corvane {

URLTestResult RunURLTest(const std::string& url, bool includePageSpeed);
SpeedResult RunSpeedTest();
ConnectivityInfo RunConnectivityChecks(const std::vector<std::string>& dnsServers);
MTUResult GetMTUInfo(const std::string& primaryAdapter);

}  // namespace corvane
