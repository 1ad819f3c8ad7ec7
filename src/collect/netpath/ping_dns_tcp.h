// Ping, DNS and TCP reachability probes: the fixed target tables, the pure
// parsers of ping's output, and the per-target probes with their seams.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "base/json_writer.h"  // Duration
#include "model/reach.h"

namespace corvane {

struct entry {
  std::string host;
  std::string label;
};
struct tcpEntry {
  std::string host;
  int port = 0;
  std::string label;
};

extern const std::vector<entry> pingTargets;
extern const std::vector<std::string> dnsTargets;
extern const std::vector<tcpEntry> tcpTargets;

// Tool output is matched byte by byte: a stray non-UTF-8 byte (a host name
// in a legacy encoding) must not stop "." from matching, and the patterns
// themselves are plain ASCII.
inline RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

const RE2& rttPattern();
const RE2& sentRecvPattern();

// Every round-trip time matched by `pattern` in `output`, in order (group 1,
// or group 2 when group 1 is empty and the pattern has one).
std::vector<double> extractRTTs(std::string_view output, const RE2& pattern);
// Fills Min/Max/Avg and the mean absolute deviation; nothing for no times.
void calcPingStats(PingResult& r, const std::vector<double>& rtts);
// Fills Sent, Recv, LossPct and the statistics from ping's standard output.
void parsePingOutput(std::string_view output, PingResult& r);

// The target list: gateway, first two DNS servers, then `fixed`.
std::vector<entry> pingTargetList(const std::string& gateway, const std::vector<std::string>& dnsServers,
                                  const std::vector<entry>& fixed = pingTargets);
PingResult runPing(const std::string& host, const std::string& label);
std::vector<PingResult> RunPingTests(const std::string& gateway, const std::vector<std::string>& dnsServers,
                                     const std::vector<entry>& fixed);

// Mean rounded half away from zero to one decimal.
DnsResult resolveDomain(const std::string& domain);
std::vector<DnsResult> RunDNSTests(const std::vector<std::string>& domains);
// Fills the statistics of a DnsResult from the successful attempt times.
void dnsStats(DnsResult& r, const std::vector<long long>& timesMs);

inline constexpr Duration kTCPConnectLimit = std::chrono::seconds(5);
TcpResult testTCP(const std::string& host, int port, const std::string& label,
                  Duration limit = kTCPConnectLimit);
std::vector<TcpResult> RunTCPTests(const std::vector<tcpEntry>& targets, Duration limit = kTCPConnectLimit);

}  // namespace corvane
