// Geolocation database, public address and internet exposure.
#pragma once

#include <string>

#include "report/diagdata.h"

namespace corvane {

std::string DBPath();
void EnsureDBBlocking();
WANInfo GetWANInfo(const std::string& dbPath);
WANExposure GetShodanExposure(const std::string& ip);

}  // namespace corvane
