#pragma once

#include "report/diagdata.h"

namespace corvane {

WiFiScan CollectWiFiScan();
void AnalyzeWiFiScan(WiFiScan& scan);

}  // namespace corvane
