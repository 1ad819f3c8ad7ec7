// Record of the MSP health check: proxy in the environment and whether the
// default gateway answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// First things checked when a user reports "no internet". Written to JSON
// with snake_case keys.
struct MSPHealth {
  bool ProxyConfigured = false;
  std::string ProxyServer;      // proxy value as found in the environment
  std::string ProxyAutoURL;     // PAC URL; not determined
  bool ProxyAutoDetect = false; // WPAD; not determined
  std::vector<std::string> ProxyNotes;  // not filled
  std::string DefaultGateway;
  bool GatewayReachable = false;  // answered (or refused) a TCP probe
  int GatewayRTTms = 0;           // whole ms; 0 when unreachable
  bool APIPADetected = false;
  std::string APIPAInterface;
  std::vector<std::string> Findings;  // Portuguese findings
};

void writeValue(json::Writer& w, const MSPHealth& v);

}  // namespace corvane
