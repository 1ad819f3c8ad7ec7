// The speed test: the Ookla CLI when installed, otherwise timed downloads
// and uploads on Cloudflare's speed-test service (web/speed_transfer.h,
// whose options it takes), with the round trip idle and under load; and
// HTTP round trips to three cloud regions.
//
// RunSpeedTest takes nothing and uses the endpoint table. The CLI's limit,
// the service's URL and the regions are also open through the lower-case
// functions below, so the tests point them at servers of their own on
// loopback.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "collect/web/speed_transfer.h"  // CloudflareOptions
#include "model/speed.h"

namespace corvane {

// maxMB: the data cap asked for (-speed-max-mb), 0 when none was. A cap
// asked for is one the Ookla CLI cannot keep, so the built-in test runs
// then even where the CLI is installed.
SpeedResult RunSpeedTest(int maxMB = 0);

SpeedResult runCloudflareFallback(const CloudflareOptions& o = {});

struct RegionTarget {
  std::string Region;
  std::string Endpoint;
};
const std::vector<RegionTarget>& regionTargets();
std::vector<RegionLatency> MeasureRegionLatency(const std::vector<RegionTarget>& targets = regionTargets(),
                                                Duration timeout = std::chrono::seconds(5));

struct SpeedOptions {
  bool ookla = true;  // the Ookla CLI when installed
  Duration ooklaLimit = std::chrono::seconds(90);
  CloudflareOptions cloudflare;
  std::vector<RegionTarget> regions = regionTargets();
  Duration regionTimeout = std::chrono::seconds(5);
};
SpeedResult runSpeedTest(const SpeedOptions& o);

}  // namespace corvane
