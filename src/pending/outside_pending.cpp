// Placeholder until the outside-service probes (update, geolocation, WAN,
// exposure, Microsoft 365 health) land.
#include "autoupdate/autoupdate.h"
#include "collect/m365.h"
#include "geoip/geoip.h"
#include "report/sections.h"

namespace corvane {
CheckResult Check(const std::string&, const std::string&) { return {}; }
std::string FormatNotice(const std::optional<CheckResult>&) { return ""; }
std::string DBPath() { return ""; }
void EnsureDBBlocking() {}
WANInfo GetWANInfo(const std::string&) { return {}; }
WANExposure GetShodanExposure(const std::string&) { return {}; }
M365HealthInfo GetM365Health() { return {}; }
void writeWANSection(formatter&, const std::optional<WANInfo>&) {}
void writeWANExposureSection(formatter&, const std::optional<WANExposure>&) {}
void writeM365HealthSection(formatter&, const std::optional<M365HealthInfo>&) {}
}  // namespace corvane
