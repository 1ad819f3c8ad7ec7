// Placeholder until the web measurements land.
#include "collect/web.h"
#include "report/sections.h"

namespace corvane {
URLTestResult RunURLTest(const std::string&, bool) { return {}; }
SpeedResult RunSpeedTest() { return {}; }
ConnectivityInfo RunConnectivityChecks(const std::vector<std::string>&) { return {}; }
MTUResult GetMTUInfo(const std::string&) { return {}; }
void writeURLTestSection(formatter&, const std::optional<URLTestResult>&) {}
void writeSpeedSection(formatter&, const std::optional<SpeedResult>&) {}
void writeConnectivitySection(formatter&, const std::optional<ConnectivityInfo>&, const std::optional<MTUResult>&) {}
}  // namespace corvane
