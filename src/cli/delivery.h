// Delivery of a finished run: schedule mode, support webhook, share link.
#pragma once

#include <optional>
#include <string>

#include "report/diagdata.h"
#include "report/model/delivery.h"

namespace corvane {

void runScheduleMode(int hours, const std::string& outDir, const std::string& urlFlag, bool includePageSpeed);
void sendToZuq(const std::string& nome, const std::string& email, const std::string& phone,
               const std::string& reportText, const std::string& targetURL, const std::string& analystEmail,
               const std::optional<SeverityScore>& severity, const std::optional<SysInfo>& sysInfo,
               const std::optional<SecurityInfo>& secInfo, const std::optional<WANInfo>& wanInfo);
ShareLinkResult PrepareShareLink(const DiagData& data, bool anonymize);
// Returns the link; on failure "" and *err set.
std::string uploadShareToR2(const std::string& hash, const std::string& payload, std::string* err);

}  // namespace corvane
