// Placeholder until the host-inventory collectors land.
#include <unistd.h>

#include "collect/hostinv.h"
#include "report/sections.h"

namespace corvane {
SysInfo GetSysInfo(std::string*) { return {}; }
bool IsCurrentProcessElevated() { return geteuid() == 0; }
PerfInfo GetPerfInfo(std::string*) { return {}; }
SecurityInfo GetSecurityInfo(std::string*) { return {}; }
HWExtra GetHWExtra() { return {}; }
AgentsInfo GetAgentsInfo() { return {}; }
void writeSysSection(formatter&, const std::optional<SysInfo>&) {}
void writeSecuritySection(formatter&, const std::optional<SecurityInfo>&) {}
void writeAgentsSection(formatter&, const std::optional<AgentsInfo>&) {}
void writePerfSection(formatter&, const std::optional<PerfInfo>&) {}
void writeHWExtraSection(formatter&, const std::optional<HWExtra>&) {}
}  // namespace corvane
