// Record of the MSP health check: proxy in the environment and whether the
// default gateway answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "model/reach.h"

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
  // Appended: what showed the gateway alive: "tcp" (one of its ports
  // answered or refused), "ping" (it answered the run's ping) or "trafego"
  // (it forwarded the run's traffic to the internet); empty when nothing did.
  std::string GatewayAnsweredBy{};
};

void writeValue(json::Writer& w, const MSPHealth& v);

// The findings of the record, rebuilt from its fields (proxy, failed DHCP,
// a silent or slow gateway).
void buildMSPFindings(MSPHealth& m);

// Firewalls, switches and CPEs often filter TCP 53/80/443 on the gateway
// itself. The rest of the run counts too: the gateway answered its ping, or
// it forwarded traffic (a ping or a TCP connection beyond it succeeded).
// Rebuilds the findings when that changes the verdict.
void creditGatewayAnswers(MSPHealth& m, const std::vector<PingResult>& pings, const std::vector<TcpResult>& tcp);

}  // namespace corvane
