#pragma once

#include <optional>
#include <string>

#include "report/model/update.h"

namespace corvane {

CheckResult Check(const std::string& currentVersion, const std::string& platform);
std::string FormatNotice(const std::optional<CheckResult>& r);

}  // namespace corvane
