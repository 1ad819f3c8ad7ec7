// Result records of the clock-drift probe against public NTP servers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// One SNTP exchange with one server.
struct NTPServerProbe {
  std::string Server;
  bool Reachable = false;  // a 48-byte reply was received
  double OffsetSec = 0;    // server minus local; positive: local clock behind
  long long RTTms = 0;
  int Stratum = 0;
  std::string Error;
};

// All servers, in table order, and the worst offset among the reachable ones.
struct NTPDriftResult {
  std::vector<NTPServerProbe> Servers;
  double MaxAbsOffsetSec = 0;
  bool AnyReachable = false;
  long long DurationMs = 0;
  std::string Error;  // not set by the probe; kept for the JSON form
};

void writeValue(json::Writer& w, const NTPServerProbe& v);
void writeValue(json::Writer& w, const NTPDriftResult& v);

// An offset as the report shows it: "+%.3fs" for values >= 0, "%.3fs"
// otherwise.
std::string FormatOffset(double sec);

}  // namespace corvane
