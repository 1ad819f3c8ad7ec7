// Clock drift against public time servers: one SNTP exchange per server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/dial.h"
#include "model/ntp.h"

namespace corvane {

// The time services, in report order; each is asked on UDP port 123.
extern const std::vector<std::string> NTPServers;

// The client request: LI 0, version 3, mode 3, and `transmit` as the
// transmit timestamp (bytes 40-47, big-endian); nothing else filled in.
// The probe sends a random one so that it can recognise the answer.
std::array<uint8_t, 48> ntpRequest(uint64_t transmit);
uint64_t randomNTPStamp();

// The reply fields the probe uses.
struct NTPReply {
  int Leap = 0;     // leap indicator, 3 = clock not synchronised
  int Version = 0;
  int Mode = 0;     // 4 = server
  int Stratum = 0;
  uint64_t Origin = 0;  // origin timestamp: our transmit timestamp echoed
  uint32_t TxSeconds = 0;   // since 1900-01-01 UTC
  uint32_t TxFraction = 0;  // units of 2^-32 s
};

// Reads a reply datagram; nullopt when it is shorter than a full 48-byte
// NTP header (bytes past 48 are ignored).
std::optional<NTPReply> parseNTPReply(const uint8_t* data, size_t n);

// "" when the reply is a valid server answer to a request sent with
// sentTransmit, else why not ("mode 3", "origin timestamp mismatch", ...).
std::string checkNTPReply(const NTPReply& r, uint64_t sentTransmit);

// Server minus local midpoint in seconds: t1 is the wall time of the send,
// elapsed the time from the send to the reply's arrival.
double ntpOffsetSeconds(const NTPReply& r, Time t1, Duration elapsed);

NTPServerProbe probeNTPServer(const std::string& server);
// The probe with its port and limits open, so tests can aim at loopback.
NTPServerProbe probeNTPServer(const std::string& server, int port, Duration dialLimit, Duration exchangeLimit);

struct NTPTarget {
  std::string Server;
  int Port = 123;
};
NTPDriftResult runNTPDriftProbe(const std::vector<NTPTarget>& servers, Duration dialLimit,
                                Duration exchangeLimit);

}  // namespace corvane
