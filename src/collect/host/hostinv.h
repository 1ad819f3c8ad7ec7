// Host inventory collectors: system, performance, security, hardware, agents.
#pragma once

#include <string>

#include "model/host.h"

namespace corvane {

SysInfo GetSysInfo(std::string* err);
bool IsCurrentProcessElevated();
PerfInfo GetPerfInfo(std::string* err);
SecurityInfo GetSecurityInfo(std::string* err);
HWExtra GetHWExtra();
AgentsInfo GetAgentsInfo();

}  // namespace corvane
