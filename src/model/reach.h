// Records of the basic reachability probes: ping, DNS resolution, TCP
// connects and traceroute.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Outcome of one ping run (20 echo requests) to one target.
struct PingResult {
  std::string Target;  // host name or address pinged
  std::string Label;   // display label
  int Sent = 0;        // from ping's summary; 0 when no summary was found
  int Recv = 0;
  double LossPct = 0;  // 0-100
  double AvgMs = 0;
  double MinMs = 0;
  double MaxMs = 0;
  double JitterMs = 0;  // mean absolute deviation from the mean RTT
  std::string Error;    // set when ping failed to run or printed nothing
  // Appended: how the round trips were measured: "ping" (the ping program),
  // "icmp" (an unprivileged ICMP socket) or "tcp/<port>" (TCP connect
  // times; a refusal counts as an answer); empty when nothing was measured.
  std::string Method{};
  // Appended: ping's own words when it could not run on this machine
  // ("ping: socket: Operation not permitted"); another method stood in.
  std::string PingError{};
};

// True when ping's failure text says it could not run here (no program, no
// right to its socket): a fault of the machine, not of the network.
bool pingCouldNotRun(std::string_view reason);

// Outcome of five resolutions of one domain.
struct DnsResult {
  std::string Domain;
  double AvgMs = 0;   // mean of successful attempts, one decimal
  double MinMs = 0;   // whole milliseconds
  double MaxMs = 0;   // whole milliseconds
  int Fails = 0;
  std::string LastIP;  // first address of the last successful attempt
  int Attempts = 0;    // always 5 once probed
  // Appended: the network layer's class of the last failed attempt
  // ("name_not_found", "dns_timeout", "dns_server_failure", "no_route",
  // ...); empty when every attempt resolved. A resolver that answers "no
  // such name" works: the name is what is missing.
  std::string FailureClass{};
};

// The DNS failure in the report's words when every attempt failed: "nome
// inexistente (NXDOMAIN)", "resolver não respondeu", "resolver recusou ou
// falhou", "sem rota até o resolver"; "" otherwise.
std::string dnsFailureText(const DnsResult& r);

// True when every attempt failed because the resolver said the name does
// not exist.
bool dnsNameMissing(const DnsResult& r);

// Outcome of one TCP connect.
struct TcpResult {
  std::string Host;
  int Port = 0;
  std::string Label;
  bool Success = false;
  double LatencyMs = 0;  // whole milliseconds, the handshake alone; 0 on failure
  std::string Error;
  // Appended: what failed, as the network layer classes it ("name_not_found",
  // "dns_timeout", "dns_server_failure", "no_route", "tcp_refused",
  // "tcp_timeout", "other"); empty on success. A name that did not resolve
  // sent nothing, and a refusal is the host answering: neither is a port a
  // firewall blocks.
  std::string FailureClass{};
  // The name lookup before the handshake, in milliseconds; absent when the
  // name did not resolve.
  std::optional<double> LookupMs{};
};

// The TCP table's status word for a result.
std::string tcpStatusText(const TcpResult& t);
// Whether the failure says the port itself is unreachable (a time-out or a
// refusal, or an unclassed failure), rather than an earlier layer (the name,
// the route) that never let the connection be tried.
bool tcpPortFailed(const TcpResult& t);

// One parsed traceroute/tracepath hop line with its statistics.
struct TraceHop {
  int Hop = 0;
  std::vector<std::string> IPs;  // distinct IPv4 addresses, first-seen order
  std::vector<double> RTTs;      // per probe in ms; -1 = no reply ("*")
  double AvgMs = 0;              // over answered probes
  double MinMs = 0;
  double MaxMs = 0;
  double JitterMs = 0;  // MaxMs - MinMs (spread, unlike the ping jitter)
  double LossPct = 0;   // 100 when the line had no time entry at all
};

// Route to one destination.
struct TracerouteResult {
  std::string Target;
  std::vector<TraceHop> Hops;
  std::string Error;  // set when neither program produced output
};

void writeValue(json::Writer& w, const PingResult& v);
void writeValue(json::Writer& w, const DnsResult& v);
void writeValue(json::Writer& w, const TcpResult& v);
void writeValue(json::Writer& w, const TraceHop& v);
void writeValue(json::Writer& w, const TracerouteResult& v);

// The status column of the ping table.
std::string pingStatus(const PingResult& r);

}  // namespace corvane
