// Link throughput (the Ookla CLI when installed, otherwise timed downloads
// and uploads on Cloudflare's speed-test service, with the round trip idle
// and under load) and HTTP round trips to three cloud regions.
#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "net/http.h"
#include "base/text.h"
#include "collect/cmd.h"
#include "collect/web/ookla.h"
#include "collect/web/speed.h"
#include "collect/web/speed_internal.h"
#include "collect/web/urltest.h"

namespace corvane {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUARegion = "ORVELTA-Corvane/2.7";
constexpr int kIdleSamples = 3;
constexpr auto kIdleBudget = 1s;

using http::Session;

}  // namespace

SpeedResult runCloudflareFallback(const CloudflareOptions& o) {
  SpeedResult r;
  r.Source = "cloudflare";
  int n = std::max(1, o.streams);
  std::vector<std::unique_ptr<Session>> sessions;
  for (int i = 0; i < n; ++i) sessions.push_back(std::make_unique<Session>());
  Session latency;

  // Warm-up: every connection opened (DNS, TCP, TLS) before any clock runs;
  // meanwhile the round trip of the idle link on a connection of its own.
  std::string warmErr;
  std::vector<double> idle;
  {
    std::jthread idleTask([&] {
      auto req = speedRequest(o, speedDownloadURL(o.url, 0));
      if (http::perform(req, &latency).status == 0) return;  // opens the connection
      req.timeout = kLatencyTimeout;
      auto begin = Clock::now();
      for (int k = 0; k < kIdleSamples && Clock::now() - begin < kIdleBudget; ++k) {
        auto a = Clock::now();
        auto resp = http::perform(req, &latency);
        if (!resp.ok() || resp.status < 200 || resp.status > 299) break;
        idle.push_back(millis(Clock::now() - a));
      }
    });
    warmErr = warmUp(sessions, o);
  }
  if (!warmErr.empty()) {
    r.Error = "cloudflare download: " + warmErr;
    return r;
  }
  r.IdleLatencyMs = std::round(median(idle) * 10) / 10;
  // A window of a few round trips sees single flights of data and the
  // gaps of single losses, not a rate: two such windows agree by chance
  // while the line is still settling. Eight round trips hold several
  // losses and their repairs.
  Duration window = std::max(o.window, std::chrono::duration_cast<Duration>(
                                           std::chrono::duration<double, std::milli>(8 * r.IdleLatencyMs)));

  auto roundTrip = std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(r.IdleLatencyMs));
  auto down = runPhase(false, sessions, o, window, roundTrip, idle.empty() ? nullptr : &latency);
  if (!down.answered) {
    if (down.badStatus)
      r.Error = trimSpace(strf("cloudflare download: unexpected status %d %s", down.badStatus, down.badReason.c_str()));
    else
      r.Error = "cloudflare download: " + (down.error.empty() ? std::string("no response") : down.error);
    return r;
  }
  if (down.bytes == 0 || down.dataSpan < window) {
    // The transfers broke, or the cap was carried, before there was time to
    // see a rate.
    if (down.error.empty() && down.bytes > 0 && down.capSpent)
      r.Error = strf("cloudflare read: the data cap (%lld MB) was carried before a rate could be read; "
                     "raise -speed-max-mb",
                     o.maxBytes / 1000000);
    else
      r.Error = "cloudflare read: " + (down.error.empty() ? std::string("no data") : down.error);
    return r;
  }
  r.DownloadMbps = down.mbps;
  r.DownloadBytes = down.bytes;
  r.Streams = n;
  r.Method = "parallel-steady-state";
  ParsedURL p;
  parseURL(o.url, p);
  r.ServerName = p.hostname();
  if (!idle.empty() && !down.loadedMs.empty()) {
    r.LoadedLatencyMs = std::round(median(down.loadedMs) * 10) / 10;
    r.BufferbloatGrade = bufferbloatGrade(std::max(0.0, r.LoadedLatencyMs - r.IdleLatencyMs));
  }

  if (o.upload && warmUp(sessions, o, true).empty()) {
    auto up = runPhase(true, sessions, o, window, roundTrip, nullptr);
    if (up.answered && up.bytes > 0 && up.dataSpan >= window) {
      r.UploadMbps = up.mbps;
      r.UploadBytes = up.bytes;
    }
  }
  return r;
}

const std::vector<RegionTarget>& regionTargets() {
  static const std::vector<RegionTarget> t = {
      {"br-sao-paulo", "https://" + endpoints::kS3SaoPaulo + "/"},
      {"us-east-1", "https://" + endpoints::kS3Virginia + "/"},
      {"eu-west-1", "https://" + endpoints::kS3Ireland + "/"},
  };
  return t;
}

std::vector<RegionLatency> MeasureRegionLatency(const std::vector<RegionTarget>& targets, Duration timeout) {
  std::vector<RegionLatency> out(targets.size());
  {
    std::vector<std::jthread> tasks;
    for (size_t i = 0; i < targets.size(); ++i) {
      tasks.emplace_back([&, i] {
        RegionLatency& l = out[i];  // this task's own slot
        l.Region = targets[i].Region;
        l.Endpoint = targets[i].Endpoint;
        http::Request req;
        req.method = "HEAD";
        req.url = targets[i].Endpoint;
        req.userAgent = kUARegion;
        req.timeout = timeout;
        auto t0 = Clock::now();
        auto resp = http::perform(req);
        auto ms = toMillis(std::chrono::duration_cast<Duration>(Clock::now() - t0));
        if (resp.status == 0) return;
        l.RTTMs = static_cast<double>(ms);
        l.OK = resp.status < 500;
      });
    }
  }  // joined here
  return out;
}

SpeedResult runSpeedTest(const SpeedOptions& o) {
  SpeedResult r;
  std::string cli = o.ookla ? lookPath("speedtest") : std::string();
  if (!cli.empty()) {
    r = runOokla(cli, o.ooklaLimit);
    // A failed CLI run is replaced whole by the fallback.
    if (!r.Error.empty()) r = runCloudflareFallback(o.cloudflare);
  } else {
    r = runCloudflareFallback(o.cloudflare);
  }
  r.RegionLatency = MeasureRegionLatency(o.regions, o.regionTimeout);
  return r;
}

SpeedResult RunSpeedTest(int maxMB) {
  SpeedOptions o;
  if (maxMB > 0) {
    o.ookla = false;
    o.cloudflare.maxBytes = static_cast<long long>(maxMB) * 1000000LL;
  }
  return runSpeedTest(o);
}

}  // namespace corvane
