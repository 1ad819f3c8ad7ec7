// Records of the speed test: link throughput and HTTP latency to a few
// cloud regions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// HTTP HEAD round trip to one cloud region.
struct RegionLatency {
  std::string Region;    // region label
  std::string Endpoint;  // URL probed
  double RTTMs = 0;      // whole milliseconds; 0 on failure
  bool OK = false;       // a response arrived with status < 500
};

// Throughput figures from the Ookla CLI or the timed Cloudflare download.
struct SpeedResult {
  std::string Source;       // "ookla" or "cloudflare"
  double DownloadMbps = 0;  // steady-state rate, 10^6 bits per second
  double UploadMbps = 0;    // steady-state upload rate (both methods)
  double PingMs = 0;        // 0 with the Cloudflare method
  std::string ISP;
  std::string ServerName;
  std::string ResultURL;
  std::string Error;        // set when the method that ran last failed
  // The member shares its name with its element type, so the type is
  // qualified to keep the class-scope lookup unambiguous.
  std::vector<corvane::RegionLatency> RegionLatency;
  // How the download fallback measured (zero or empty with the Ookla CLI,
  // which reports none of these).
  double IdleLatencyMs = 0;      // HTTP round trip on an open connection, link idle (median)
  double LoadedLatencyMs = 0;    // the same while the download runs (median); 0 when none completed
  std::string BufferbloatGrade;  // "A+" to "F" from the increase; empty without both latencies
  int Streams = 0;               // parallel connections per direction
  long long DownloadBytes = 0;   // bytes moved on the wire, ramp included
  long long UploadBytes = 0;
  std::string Method;            // "parallel-steady-state" for the fallback's method
};

void writeValue(json::Writer& w, const RegionLatency& v);
void writeValue(json::Writer& w, const SpeedResult& v);

}  // namespace corvane
