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
  double DownloadMbps = 0;  // 10^6 bits per second
  double UploadMbps = 0;    // 0 with the Cloudflare method
  double PingMs = 0;        // 0 with the Cloudflare method
  std::string ISP;
  std::string ServerName;
  std::string ResultURL;
  std::string Error;        // set when the method that ran last failed
  // The member shares its name with its element type, so the type is
  // qualified to keep the class-scope lookup unambiguous.
  std::vector<corvane::RegionLatency> RegionLatency;
};

void writeValue(json::Writer& w, const RegionLatency& v);
void writeValue(json::Writer& w, const SpeedResult& v);

}  // namespace corvane
