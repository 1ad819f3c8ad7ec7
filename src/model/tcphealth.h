#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "model/reach.h"
#include "model/urltest.h"

namespace corvane {

// Kernel TCP counters from /proc/net/snmp, cumulative since boot.
struct TCPHealth {
  long long SegmentsSent = 0;       // OutSegs
  long long SegmentsRetrans = 0;    // RetransSegs
  double RetransRatePct = 0;        // 0 when nothing was sent
  long long ResetsReceived = 0;     // EstabResets
  long long ConnectionsActive = 0;  // ActiveOpens
  std::string Note;                 // why the counters were unreadable
};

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
