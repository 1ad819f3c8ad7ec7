// Placeholder until schedule mode, webhook and share link land.
#include "cli/delivery.h"

namespace corvane {
void runScheduleMode(int, const std::string&, const std::string&, bool) {}
void sendToZuq(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::optional<SeverityScore>&, const std::optional<SysInfo>&,
               const std::optional<SecurityInfo>&, const std::optional<WANInfo>&) {}
ShareLinkResult PrepareShareLink(const DiagData&, bool) { return {}; }
std::string uploadShareToR2(const std::string&, const std::string&, std::string* err) {
  *err = "not available";
  return "";
}
}  // namespace corvane
