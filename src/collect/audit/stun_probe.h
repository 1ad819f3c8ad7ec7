// STUN Binding (RFC 5389) towards public servers: the NAT type and whether
// the Teams media path over UDP gets an answer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/stun.h"

namespace corvane {

// Servers of the Teams probe, tried in order, as host:port.
extern const std::vector<std::string> stunHosts;

struct STUNRequest {
  std::array<uint8_t, 20> Message{};
  std::array<uint8_t, 12> TransactionID{};
};

// A Binding Request with a fresh transaction ID from a secure random source.
STUNRequest stunMessage();

struct STUNMapped {
  std::string IP;
  int Port = 0;
  bool Found = false;
};

// Teams probe reader: the reply must be a Binding Success Response (0x0101);
// the first usable IPv4 XOR-MAPPED-ADDRESS wins.
STUNMapped parseSTUNXorMappedAddress(std::string_view reply);

// NAT probe reader: any message type, the last usable IPv4 XOR-MAPPED-ADDRESS
// wins ("ip:port"); empty when none. The reply must already be >= 20 bytes.
std::string stunLastMappedAddress(std::string_view reply);

std::string classifyNATType(const NATTypeResult& r);

// The probes with their servers and limits open, so tests can aim at
// loopback responders.
NATTypeResult runSTUNProbe(const std::string& server, Duration dialLimit, Duration exchangeLimit);

struct TeamsVoIPLimits {
  Duration Dial;
  Duration Write;
  Duration Read;
};
TeamsVoIPResult runTeamsVoIPProbe(const std::vector<std::string>& hosts, const TeamsVoIPLimits& limits);

}  // namespace corvane
