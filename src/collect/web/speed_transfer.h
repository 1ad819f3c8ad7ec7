// The timed transfers of the speed test's fallback on Cloudflare's
// speed-test service: its options and URLs, the requests, the parallel
// download and upload streams, each stream's count from its connection's
// kernel counters, one direction's phase and the warm-up before the clock.
// The collector (web/speed.h) runs the phases; the figure of a phase comes
// from web/speed_stats.h.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "collect/web/speed_stats.h"
#include "model/endpoints.h"
#include "net/http.h"

namespace corvane {

// The speed test's data cap when none is asked for (-speed-max-mb), in MB.
inline constexpr int kDefaultSpeedMaxMB = 200;

struct CloudflareOptions {
  // The download URL; its query is replaced by "bytes=N" for each transfer
  // and the upload goes to "/__up" beside it.
  std::string url = "https://" + endpoints::kCloudflareSpeed + "/__down?bytes=10000000";
  Duration timeout = std::chrono::seconds(60);  // per request, headers and body together
  int streams = 4;                              // parallel connections per direction
  Duration phaseLimit = std::chrono::seconds(3);  // each direction at most, ramp included
  Duration window = std::chrono::milliseconds(250);  // shortest steady-state window
  Duration sampleEvery = std::chrono::milliseconds(50);
  bool upload = true;
  // The data both phases may move together (half each), in bytes; 0: no
  // cap. A stream asks for no more than what is left, so a fast line ends
  // its phase early instead of moving hundreds of megabytes.
  long long maxBytes = kDefaultSpeedMaxMB * 1000000LL;
};

// The URL of a download of `bytes` bytes and of the upload, derived from
// the download URL.
std::string speedDownloadURL(const std::string& url, long long bytes);
std::string speedUploadURL(const std::string& url);

// One stream's count, from its connection's kernel counters read at every
// sample (not from the stream's own thread, which sits blocked on a full
// send buffer for long stretches or waits its turn on a busy machine, so a
// count it kept would move in jumps when it gets to run).
//
// An upload counts what reached the peer: what it acknowledged, plus what
// it holds beyond a gap (selectively acknowledged), a count that moves with
// the line.
//
// A download counts what arrived. The in-order count alone trails the line
// while a loss is repaired: the kernel holds whatever arrived behind the gap
// until the gap is filled, a round trip or more later, then releases it at
// once, and on a slow line some stream is nearly always repairing a loss.
// The kernel also counts the data segments it received, in order or not;
// times the payload per segment, they are what arrived when it arrived.
// Without that counter (kernels before 4.6), the in-order count, flagged.
class KernelStreamCount {
 public:
  explicit KernelStreamCount(bool upload) : upload_(upload) {}
  // The reading before the phase's clock runs; false when the kernel keeps
  // no such counters for the connection.
  bool start(const http::TcpCounters& t);
  ThroughputSample sample(Duration at, const http::TcpCounters& t);

 private:
  bool upload_;
  long long base_ = 0, last_ = 0, carried_ = 0, lastRaw_ = 0;
  long long baseSegments_ = -1, lastSegments_ = -1;
  // Segments received and the in-order count, at each sample since the
  // connection's data began.
  std::vector<std::pair<long long, long long>> seen_;
};

// ------------------------------------------- the phases, for the collector

// Each round trip measured on the latency connection, idle or under load,
// gives up after this long.
constexpr std::chrono::milliseconds kLatencyTimeout{1500};

// The request of one transfer to `url`: its body counted as it arrives on
// the wire, never held, within the request limit of `o`.
http::Request speedRequest(const CloudflareOptions& o, std::string url);

struct PhaseResult {
  double mbps = 0;
  long long bytes = 0;
  bool answered = false;
  int badStatus = 0;
  std::string badReason;
  std::string error;
  Duration dataSpan{0};
  std::vector<double> loadedMs;  // round trips measured under load
  bool capSpent = false;         // every stream carried its share of the cap
};

// One direction: the streams run until the rate settles or the limit.
// `latency`, when given, measures round trips on its own open connection
// meanwhile.
PhaseResult runPhase(bool upload, std::vector<std::unique_ptr<http::Session>>& sessions, const CloudflareOptions& o,
                     Duration window, Duration roundTrip, http::Session* latency);

// Opens (or re-opens) every session's connection with an empty download,
// or for the upload with a small POST to the upload endpoint; returns the
// first failure when no session got an answer, or an upload answer outside
// 2xx.
std::string warmUp(std::vector<std::unique_ptr<http::Session>>& sessions, const CloudflareOptions& o,
                   bool upload = false);

}  // namespace corvane
