// MSP health: proxy settings in the environment, default-gateway liveness
// and a DHCP failure (APIPA address). Run by the report builder, once per
// record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/diagdata.h"

namespace corvane {

// Outcome of one TCP connection attempt.
struct DialOutcome {
  bool connected = false;
  std::string error;  // "" when connected
};

// IPv4 view of one live network interface.
struct IfaceIPv4 {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<std::string> addrs;  // dotted IPv4, interface order
};

// Everything the health check touches outside the process, injectable so
// tests can point it at loopback listeners and fixed interface lists.
struct MSPProbeConfig {
  std::vector<int> gatewayPorts{53, 80, 443};
  Duration perPort = std::chrono::milliseconds(700);
  // Connects to host:port within the limit and closes at once.
  std::function<DialOutcome(const std::string& host, int port, Duration limit)> dial;
  std::function<std::string(const char* name)> getenv;
  std::function<std::vector<IfaceIPv4>()> interfaces;
};

// The production configuration: real sockets, the process environment and
// the live interface list.
MSPProbeConfig defaultMSPProbeConfig();

MSPHealth CollectMSPHealth(const std::optional<NetInfo>& net);
MSPHealth CollectMSPHealth(const std::optional<NetInfo>& net, const MSPProbeConfig& cfg);

// Steps of the check, exposed for tests.
void collectProxyConfig(MSPHealth& m, const MSPProbeConfig& cfg);
void collectGatewayHealth(MSPHealth& m, const std::optional<NetInfo>& net, const MSPProbeConfig& cfg);
void buildMSPFindings(MSPHealth& m);

// The last interface that is up, not loopback and whose only IPv4 addresses
// lie in 169.254.0.0/16; "" when none.
std::string findAPIPAInterface(const std::vector<IfaceIPv4>& ifaces);

// TCP connect with a time limit (non-blocking connect + poll).
DialOutcome dialTCP(const std::string& host, int port, Duration limit);

// IPv4 addresses of every interface, grouped per interface in first-seen
// order.
std::vector<IfaceIPv4> listIPv4Interfaces();

}  // namespace corvane
