// The timed transfers of the speed test's fallback.
//
// One long transfer on one new connection measures mostly the connection
// set-up and TCP's slow start, and the more so the longer the round trip.
// The fallback therefore measures as the dedicated tools do: a few parallel
// connections, opened and warmed before the clock starts and kept alive,
// each carry one transfer larger than the phase; the total is sampled every
// few tens of milliseconds, the ramp is left out and the rate of the steady
// part is reported. Each direction stops as soon as its last windows agree,
// or at its time limit, so a slow line still yields the rate it had.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stop_token>
#include <thread>

#include "base/text.h"
#include "collect/web/speed_internal.h"
#include "collect/web/speed_transfer.h"
#include "net/http.h"

namespace corvane {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Each stream asks for more than a phase can carry and is cut at its end:
// every new request on a connection costs a round trip with nothing on the
// wire, and streams that start together end their transfers together, so
// on a long round trip a series of growing transfers left the whole line
// idle for a round trip at each step, inside the measured part. These are
// the largest sizes the service's own test asks for: 100 MB down, 50 MB up
// (a stream that finishes one goes on with the next).
constexpr long long kDownloadTransfer = 100000000;
constexpr long long kUploadTransfer = 50000000;
// The upload endpoint is tried with a body this small before the clock
// runs, since a long upload is cut before the peer's answer can come.
constexpr long long kProbeUpload = 1024;
constexpr auto kLoadedPause = 100ms;

using http::Session;

}  // namespace

std::string speedDownloadURL(const std::string& url, long long bytes) {
  return url.substr(0, url.find('?')) + "?bytes=" + std::to_string(bytes);
}

std::string speedUploadURL(const std::string& url) {
  std::string base = url.substr(0, url.find('?'));
  size_t scheme = base.find("://");
  size_t slash = base.rfind('/');
  if (slash == std::string::npos || (scheme != std::string::npos && slash < scheme + 3)) return base + "/__up";
  return base.substr(0, slash) + "/__up";
}

http::Request speedRequest(const CloudflareOptions& o, std::string url) {
  http::Request req;
  req.url = std::move(url);
  req.timeout = o.timeout;
  req.discardBody = true;  // counted as it arrives, never held
  // The link's own rate: a compressed body would count the server's
  // compression, not the line.
  req.wireBytes = true;
  return req;
}

namespace {

// A POST to the upload endpoint; its body is generated as the connection
// takes it.
http::Request uploadRequest(const CloudflareOptions& o) {
  auto req = speedRequest(o, speedUploadURL(o.url));
  req.method = "POST";
  req.headers.emplace_back("Content-Type", "application/octet-stream");
  return req;
}

struct StreamState {
  // What the stream may still ask for under the data cap (-1: no cap). Its
  // own share, so that each of the parallel streams carries its part of a
  // capped phase in as few requests as without the cap.
  long long left = -1;
  // The size of the next transfer, at most `want`; 0 when the share is used.
  long long take(long long want) {
    if (left < 0) return want;
    long long n = std::min(want, left);
    left -= n;
    return n;
  }
  // A transfer of `asked` bytes that moved only `moved` (a server that sends
  // less than asked): the rest stays in the share.
  void giveBack(long long asked, long long moved) {
    if (left >= 0 && moved < asked) left += asked - std::max(0LL, moved);
  }
  bool capSpent() const { return left == 0; }
  std::atomic<long long> bytes{0};
  std::atomic<bool> ended{false};
  bool answered = false;  // a 2xx answer arrived
  int badStatus = 0;      // first answer outside 2xx
  std::string badReason;
  std::string error;  // transport failure that ended the stream (not our stop)
};

// Records how one transfer of a stream ended; false when the stream ends
// with it. What a cut transfer carried still counts.
bool transferDone(StreamState& st, const http::Response& resp) {
  if (resp.status == 0) {
    st.error = resp.error.empty() ? "no response" : resp.error;
    return false;
  }
  if (resp.status < 200 || resp.status > 299) {
    st.badStatus = resp.status;
    st.badReason = resp.reason;
    return false;
  }
  st.answered = true;
  if (!resp.ok()) {
    st.error = resp.error;
    return false;
  }
  return true;
}

void downloadStream(Session& s, StreamState& st, const CloudflareOptions& o, std::stop_token stop) {
  http::TransferHooks hooks;
  hooks.onBody = [&](std::string_view d) { st.bytes.fetch_add(static_cast<long long>(d.size())); };
  while (!stop.stop_requested()) {
    long long size = st.take(kDownloadTransfer);
    if (size <= 0) break;
    auto req = speedRequest(o, speedDownloadURL(o.url, size));
    req.stop = stop;
    long long before = st.bytes.load();
    auto resp = http::perform(req, &s, hooks);
    st.giveBack(size, st.bytes.load() - before);
    // A transfer still running when the phase ends was answered all the same.
    if (resp.status >= 200 && resp.status <= 299) st.answered = true;
    if (stop.stop_requested() || !transferDone(st, resp)) break;
  }
  st.ended = true;
}

void uploadStream(Session& s, StreamState& st, const CloudflareOptions& o, std::stop_token stop) {
  long long done = 0;
  while (!stop.stop_requested()) {
    long long size = st.take(kUploadTransfer);
    if (size <= 0) break;
    auto req = uploadRequest(o);
    req.stop = stop;
    // The phase counts what the peer acknowledged, from the kernel; this
    // count of the bytes handed over is its stand-in where the kernel keeps
    // no such counters.
    long long handed = 0;
    http::TransferHooks hooks;
    hooks.generatedBody = size;
    hooks.onSent = [&](long long n) {
      handed = n;
      st.bytes = done + n;
    };
    auto resp = http::perform(req, &s, hooks);
    bool answered2xx = resp.status >= 200 && resp.status <= 299;
    long long moved = (answered2xx && resp.ok()) ? size : handed;
    st.giveBack(size, moved);
    done += moved;
    st.bytes = done;
    if (answered2xx) st.answered = true;
    if (stop.stop_requested()) {
      // The phase ends before the body is whole: a peer whose endpoint
      // answered the small upload before the clock, and kept taking the
      // bytes with no refusal, took them.
      if (resp.status == 0 && handed > 0) st.answered = true;
      break;
    }
    if (!transferDone(st, resp)) break;
  }
  st.ended = true;
}

// Below this many bytes in a phase its streams are read as one.
constexpr long long kPerStreamReading = 1000000;

// Segments a connection must have received before the payload per segment
// its in-order count shows is trusted over a full segment's size: the
// response's header travels in a short segment of its own.
constexpr long long kSegmentsKnown = 64;

}  // namespace

bool KernelStreamCount::start(const http::TcpCounters& t) {
  if (!t.ok) return false;
  base_ = lastRaw_ = upload_ ? t.bytesAcked : t.bytesReceived;
  baseSegments_ = lastSegments_ = t.dataSegmentsIn;
  return true;
}

ThroughputSample KernelStreamCount::sample(Duration at, const http::TcpCounters& t) {
  using Held = ThroughputSample::Held;
  // Once the connection is gone its count stays where it was.
  if (!t.ok) return {at, carried_ + last_, upload_ ? Held::none : Held::unknown};
  long long raw = upload_ ? t.bytesAcked : t.bytesReceived;
  // Lower counters are a new connection's, which count from zero: what the
  // old one carried is kept.
  if (raw < lastRaw_ || t.dataSegmentsIn < lastSegments_) {
    carried_ += last_;
    last_ = base_ = 0;
    baseSegments_ = t.dataSegmentsIn < 0 ? -1 : 0;
    seen_.clear();
  }
  lastRaw_ = raw;
  lastSegments_ = t.dataSegmentsIn;
  long long c = raw - base_;
  long long segments = t.dataSegmentsIn < 0 || baseSegments_ < 0 ? -1 : t.dataSegmentsIn - baseSegments_;
  if (upload_) {
    last_ = c + t.bytesSacked;
    return {at, carried_ + last_, Held::none};
  }
  if (segments < 0) {
    last_ = c;
    return {at, carried_ + last_, Held::unknown};
  }
  // What arrived lies on a line against the segments: their payload each,
  // less the shortfall of the short ones (the response's header travels in
  // a segment of its own). The in-order count never runs above that line
  // and meets it whenever nothing is held, so the line is drawn through the
  // count's points from above. Its slope is a full segment, or less when the
  // count has shown less per segment over enough of them (short segments
  // and repeats); never more, which only counters read a moment apart show.
  double arrived = 0;
  if (segments > 0) {
    seen_.emplace_back(segments, c);
    double per = static_cast<double>(t.receiveMss);
    double best = 0;
    for (const auto& [n, b] : seen_)
      if (n >= kSegmentsKnown) best = std::max(best, static_cast<double>(b) / static_cast<double>(n));
    if (best > 0) per = std::min(per, best);
    double shortfall = std::numeric_limits<double>::max();
    for (const auto& [n, b] : seen_)
      shortfall = std::min(shortfall, static_cast<double>(n) * per - static_cast<double>(b));
    arrived = static_cast<double>(segments) * per - shortfall;
  }
  last_ = std::max(c, std::llround(arrived));
  return {at, carried_ + last_, Held::none};
}

PhaseResult runPhase(bool upload, std::vector<std::unique_ptr<Session>>& sessions, const CloudflareOptions& o,
                     Duration window, Duration roundTrip, Session* latency) {
  PhaseResult pr;
  std::vector<StreamState> states(sessions.size());
  // The cap: half for each phase, shared equally by its streams.
  if (o.maxBytes > 0) {
    long long share = std::max(1LL, o.maxBytes / 2 / static_cast<long long>(std::max<size_t>(1, sessions.size())));
    for (auto& st : states) st.left = share;
  }
  // One series per connection, all sampled at the same moments: where a
  // count may lag the line, it lags by its own connection's gaps only, so
  // each is read on its own and the phase's rate is their sum.
  StreamSamples samples(sessions.size(), {{Duration{0}, 0, ThroughputSample::Held::none}});
  std::stop_source stopAll;
  auto t0 = Clock::now();
  std::vector<std::pair<Duration, double>> loaded;  // start, round trip
  // Each stream's count comes from its connection's kernel counters; the
  // streams' own counts only where the kernel keeps none.
  std::vector<KernelStreamCount> kernel(sessions.size(), KernelStreamCount(upload));
  bool kernelCount = true;
  for (size_t i = 0; kernelCount && i < sessions.size(); ++i) kernelCount = kernel[i].start(sessions[i]->tcpCounters());
  auto sampleOf = [&](size_t i, Duration at) -> ThroughputSample {
    if (!kernelCount) return {at, states[i].bytes.load(), ThroughputSample::Held::unknown};
    return kernel[i].sample(at, sessions[i]->tcpCounters());
  };
  {
    std::vector<std::jthread> tasks;
    for (size_t i = 0; i < sessions.size(); ++i) {
      tasks.emplace_back([&, i] {
        if (upload) uploadStream(*sessions[i], states[i], o, stopAll.get_token());
        else downloadStream(*sessions[i], states[i], o, stopAll.get_token());
      });
    }
    if (latency) {
      tasks.emplace_back([&] {
        auto stop = stopAll.get_token();
        while (!stop.stop_requested()) {
          auto req = speedRequest(o, speedDownloadURL(o.url, 0));
          req.timeout = kLatencyTimeout;
          req.stop = stop;  // the phase's end does not wait for a probe
          auto a = Clock::now();
          auto resp = http::perform(req, latency);
          if (resp.ok() && resp.status >= 200 && resp.status <= 299)
            loaded.emplace_back(std::chrono::duration_cast<Duration>(a - t0), millis(Clock::now() - a));
          for (int k = 0; k < 5 && !stop.stop_requested(); ++k) std::this_thread::sleep_for(kLoadedPause / 5);
        }
      });
    }
    for (;;) {
      std::this_thread::sleep_for(o.sampleEvery);
      auto at = std::chrono::duration_cast<Duration>(Clock::now() - t0);
      bool allEnded = true;
      for (size_t i = 0; i < states.size(); ++i) {
        samples[i].push_back(sampleOf(i, at));
        allEnded = allEnded && states[i].ended.load();
      }
      if (allEnded || at >= o.phaseLimit) break;
      if (at - dataStart(samples) >= 3 * window && steadyStateRate(samples, window).stable) break;
    }
    stopAll.request_stop();
  }  // joined here
  pr.capSpent = o.maxBytes > 0;
  for (auto& st : states) {
    pr.capSpent = pr.capSpent && st.capSpent();
    pr.answered = pr.answered || st.answered;
    if (!pr.badStatus && st.badStatus) {
      pr.badStatus = st.badStatus;
      pr.badReason = st.badReason;
    }
    if (pr.error.empty()) pr.error = st.error;
  }
  for (const auto& one : samples) pr.bytes += one.back().bytes;
  pr.dataSpan = samples[0].back().at - dataStart(samples);
  // A stream of a few dozen packets moves in steps too coarse to be read on
  // its own: a slow line's phase is read as one series.
  if (pr.bytes < kPerStreamReading) samples = mergedStreams(samples);
  auto fig = phaseFigure(samples, window, roundTrip);
  pr.mbps = fig.bytesPerSecond * 8 / 1000000;
  // Round trips that started inside the span the figure comes from; all of
  // them when none did.
  Duration from = fig.from;
  for (const auto& [at, ms] : loaded)
    if (at >= from) pr.loadedMs.push_back(ms);
  if (pr.loadedMs.empty())
    for (const auto& l : loaded) pr.loadedMs.push_back(l.second);
  return pr;
}

std::string warmUp(std::vector<std::unique_ptr<Session>>& sessions, const CloudflareOptions& o, bool upload) {
  std::vector<http::Response> out(sessions.size());
  {
    std::vector<std::jthread> tasks;
    for (size_t i = 0; i < sessions.size(); ++i)
      tasks.emplace_back([&, i] {
        if (!upload) {
          out[i] = http::perform(speedRequest(o, speedDownloadURL(o.url, 0)), sessions[i].get());
          return;
        }
        auto req = uploadRequest(o);
        http::TransferHooks hooks;
        hooks.generatedBody = kProbeUpload;
        out[i] = http::perform(req, sessions[i].get(), hooks);
      });
  }
  for (const auto& r : out) {
    if (r.status == 0) continue;
    if (upload && (r.status < 200 || r.status > 299))
      return trimSpace(strf("unexpected status %d %s", r.status, r.reason.c_str()));
    return "";
  }
  for (const auto& r : out)
    if (!r.error.empty()) return r.error;
  return "no response";
}

}  // namespace corvane
