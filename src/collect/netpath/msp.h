// MSP health: proxy settings in the environment, default-gateway liveness
// and a DHCP failure (APIPA address). Run by the report builder, once per
// record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/msp.h"
#include "model/net.h"
#include "net/ifaces.h"

namespace corvane {

// Outcome of one TCP connection attempt.
struct DialOutcome {
  bool connected = false;
  std::string error;  // "" when connected
};

// Everything the health check touches outside the process, injectable so
// tests can point it at loopback listeners and fixed interface lists.
struct MSPProbeConfig {
  std::vector<int> gatewayPorts{53, 80, 443};
  Duration perPort = std::chrono::milliseconds(700);
  // Connects to host:port within the limit and closes at once.
  std::function<DialOutcome(const std::string& host, int port, Duration limit)> dial;
  std::function<std::string(const char* name)> getenv;
  std::function<std::vector<net::Interface>()> interfaces;
  // The interface that carries the default route ("" when none).
  std::function<std::string()> defaultRouteInterface;
};

// The production configuration: real sockets, the process environment and
// the live interface list.
MSPProbeConfig defaultMSPProbeConfig();

MSPHealth CollectMSPHealth(const std::optional<NetInfo>& net);
MSPHealth CollectMSPHealth(const std::optional<NetInfo>& net, const MSPProbeConfig& cfg);

// Steps of the check, exposed for tests.
void collectProxyConfig(MSPHealth& m, const MSPProbeConfig& cfg);
void collectGatewayHealth(MSPHealth& m, const std::optional<NetInfo>& net, const MSPProbeConfig& cfg);

// The last interface that is up, not loopback and whose only IPv4 addresses
// lie in 169.254.0.0/16; "" when none.
// The up, non-loopback interface whose IPv4 addresses are all link-local
// (the last one). With a default route, only its interface counts: a spare
// port that never got a lease takes nothing from a machine whose traffic
// leaves through another.
std::string findAPIPAInterface(const std::vector<net::Interface>& ifaces, const std::string& routeInterface = "");

// TCP connect with a time limit (non-blocking connect + poll).
DialOutcome dialTCP(const std::string& host, int port, Duration limit);

}  // namespace corvane
