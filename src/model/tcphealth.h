#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "model/reach.h"
#include "model/urltest.h"

namespace corvane {

// Kernel TCP counters from /proc/net/snmp and /proc/net/netstat: the
// growth over the run's own window when its start was read, otherwise
// cumulative since boot (WindowSec 0).
struct TCPHealth {
  long long SegmentsSent = 0;       // OutSegs
  long long SegmentsRetrans = 0;    // RetransSegs
  double RetransRatePct = 0;        // 0 when nothing was sent
  long long ResetsReceived = 0;     // EstabResets
  long long ConnectionsActive = 0;  // ActiveOpens
  std::string Note;                 // why the counters were unreadable
  // Appended. The seconds the counters cover; 0 means since boot.
  double WindowSec = 0;
  // Retransmitted SYNs (TcpExtTCPSynRetrans): connection attempts to hosts
  // that did not answer, a firewall's silence rather than a lossy path.
  long long SynRetrans = 0;
  // Retransmitted data segments (RetransSegs less the SYNs) per segment
  // sent: the path's loss as this machine's own sending sees it.
  double DataRetransRatePct = 0;
  // Segments received (InSegs) and those queued out of order
  // (TcpExtTCPOFOQueue): a gap in what a server sends, i.e. loss on the way
  // in, which this machine never retransmits itself.
  long long SegmentsReceived = 0;
  long long OutOfOrderReceived = 0;
  double OutOfOrderPct = 0;
};

// The path's loss as the counters show it: the larger of the data
// retransmission rate (all retransmissions less the SYNs) and the
// out-of-order arrival rate.
double tcpPathLossPct(const TCPHealth& t);
// The data part of it alone.
double tcpDataRetransPct(const TCPHealth& t);

// One iteration of the replay.
struct ReplaySample {
  int Index = 0;  // from 1
  Time Timestamp{};  // start of the iteration
  std::vector<PingResult> PingResults;
  std::optional<URLTestResult> URLTest;  // absent when no URL is set
};

// Ping tests (and URL test) repeated at a fixed interval.
struct ReplayInfo {
  int Iterations = 0;
  int IntervalSec = 0;
  std::vector<ReplaySample> Samples;
  std::string Note;  // never filled
};

void writeValue(json::Writer& w, const TCPHealth& v);
void writeValue(json::Writer& w, const ReplaySample& v);
void writeValue(json::Writer& w, const ReplayInfo& v);

}  // namespace corvane
