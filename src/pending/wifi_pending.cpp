// Placeholder until the Wi-Fi survey lands.
#include "collect/wifi.h"
#include "report/sections.h"

namespace corvane {
WiFiScan CollectWiFiScan() { return {}; }
void AnalyzeWiFiScan(WiFiScan&) {}
void writeWiFiSection(formatter&, const std::optional<WiFiScan>&) {}
}  // namespace corvane
