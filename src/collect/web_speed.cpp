// Link throughput (the Ookla CLI when installed, otherwise timed downloads
// and uploads on Cloudflare's speed-test service, with the round trip idle
// and under load) and HTTP round trips to three cloud regions.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <thread>

#include "base/http.h"
#include "base/text.h"
#include "collect/cmd.h"
#include "collect/web.h"

namespace corvane {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

const char* const kUARegion = "ORVELTA-Corvane/2.7";

std::string typeErr(const Json& v, const char* field) {
  return std::string("cannot unmarshal ") + v.type_name() + " into field " + field;
}

// Reads one member as a typed decoder does: absent or null keeps the zero
// value, any other mismatch is an error.
bool readObj(const Json& obj, const char* key, const Json*& out, std::string& err) {
  out = nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_object()) {
    err = typeErr(*it, key);
    return false;
  }
  out = &*it;
  return true;
}

bool readInt(const Json* obj, const char* key, long long& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    if (it->get<unsigned long long>() > 9223372036854775807ULL) {
      err = std::string("number out of range for field ") + key;
      return false;
    }
    out = static_cast<long long>(it->get<unsigned long long>());
    return true;
  }
  if (!it->is_number_integer()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<long long>();
  return true;
}

bool readFloat(const Json* obj, const char* key, double& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (!it->is_number()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<double>();
  if (!std::isfinite(out)) {
    err = std::string("number out of range for field ") + key;
    return false;
  }
  return true;
}

bool readStr(const Json* obj, const char* key, std::string& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (!it->is_string()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::string parseOoklaOutput(std::string_view out, SpeedResult& r) {
  Json doc = Json::parse(out, nullptr, false);
  if (doc.is_discarded()) {
    bool blank = trimSpace(out).empty();
    return blank ? "unexpected end of JSON input" : "invalid JSON document";
  }
  if (doc.is_null()) doc = Json::object();
  if (!doc.is_object()) return std::string("cannot unmarshal ") + doc.type_name() + " into the result";
  std::string err;
  const Json *dl, *ul, *ping, *server, *result;
  long long down = 0, up = 0;
  double latency = 0;
  std::string isp, name, location, url;
  if (!readObj(doc, "download", dl, err) || !readObj(doc, "upload", ul, err) || !readObj(doc, "ping", ping, err) ||
      !readObj(doc, "server", server, err) || !readObj(doc, "result", result, err) ||
      !readInt(dl, "bandwidth", down, err) || !readInt(ul, "bandwidth", up, err) ||
      !readFloat(ping, "latency", latency, err) || !readStr(&doc, "isp", isp, err) ||
      !readStr(server, "name", name, err) || !readStr(server, "location", location, err) ||
      !readStr(result, "url", url, err))
    return err;
  r.DownloadMbps = static_cast<double>(down) * 8 / 1000000;
  r.UploadMbps = static_cast<double>(up) * 8 / 1000000;
  r.PingMs = latency;
  r.ISP = isp;
  r.ServerName = name + ", " + location;
  r.ResultURL = url;
  return "";
}

SpeedResult runOokla(const std::string& path, Duration limit) {
  SpeedResult r;
  r.Source = "ookla";
  // Standard output only: the CLI's warnings on standard error must not
  // spoil the JSON.
  auto cmd = hiddenCmdTimeout(limit, path, {"--format=json", "--accept-license", "--accept-gdpr"});
  auto res = cmd->output();
  if (!res.ok()) {
    r.Error = "ookla exec: " + res.error;
    return r;
  }
  if (auto e = parseOoklaOutput(res.output, r); !e.empty()) r.Error = "ookla json: " + e;
  return r;
}

// ------------------------------------------------------ timed throughput
//
// One long transfer on one new connection measures mostly the connection
// set-up and TCP's slow start, and the more so the longer the round trip.
// The fallback therefore measures as the dedicated tools do: a few parallel
// connections, opened and warmed before the clock starts and kept alive,
// each carry one transfer larger than the phase; the total is sampled every
// few tens of milliseconds, the ramp is left out and the rate of the steady
// part is reported. Each direction stops as soon as its last windows agree,
// or at its time limit, so a slow line still yields the rate it had.

namespace {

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
constexpr int kIdleSamples = 3;
constexpr auto kIdleBudget = 1s;
constexpr auto kLoadedPause = 100ms;
constexpr auto kLatencyTimeout = 1500ms;

using http::Session;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Series = std::vector<ThroughputSample>;

// Cumulative bytes at time `t`, linear between samples.
double bytesAt(const Series& s, Duration t) {
  if (t <= s.front().at) return static_cast<double>(s.front().bytes);
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i].at < t) continue;
    double span = static_cast<double>((s[i].at - s[i - 1].at).count());
    double f = span > 0 ? static_cast<double>((t - s[i - 1].at).count()) / span : 1;
    return static_cast<double>(s[i - 1].bytes) + f * static_cast<double>(s[i].bytes - s[i - 1].bytes);
  }
  return static_cast<double>(s.back().bytes);
}

// The rate of the span [from, to]. Bytes reach the program unevenly even
// on a steady line: after a loss the kernel holds what arrived behind the
// hole and hands it over in one step when the hole is filled. Taken end to
// end, a span that starts in such a gap and ends after its release reads
// far above the line, or far below it the other way round. Samples known
// to hold nothing back are exact points of the line's count. Without them: the count never runs above what the line delivered,
// and meets it whenever nothing is held, at the vertices of the samples'
// upper hull. The rate is then taken between the first and the last vertex
// inside the span, leaving out the hull's two edge segments (the climb out
// of a gap at the start, the flat of a gap at the end). Real stalls of the
// line stay inside and count, as they should; a burst of held bytes cannot.
double seriesRate(const Series& s, Duration from, Duration to) {
  using Held = ThroughputSample::Held;
  double span = std::chrono::duration<double>(to - from).count();
  // Where samples are known to hold nothing back, the count there is what
  // the line delivered: the rate between the first and the last of
  // them is exact, stalls and all.
  const ThroughputSample *a0 = nullptr, *b0 = nullptr;
  for (const auto& x : s) {
    if (x.at < from || x.at > to) continue;
    if (x.held != Held::none) continue;
    if (!a0) a0 = &x;
    b0 = &x;
  }
  if (a0 && b0->at - a0->at >= (to - from) / 2)
    return static_cast<double>(b0->bytes - a0->bytes) / std::chrono::duration<double>(b0->at - a0->at).count();
  struct P {
    double t, b;
  };
  std::vector<P> hull;
  for (const auto& x : s) {
    if (x.at < from || x.at > to) continue;
    P p{std::chrono::duration<double>(x.at).count(), static_cast<double>(x.bytes)};
    // Monotone chain, upper side: drop the last vertex while it lies on or
    // below the segment from the one before it to the new point.
    while (hull.size() >= 2) {
      const P& a = hull[hull.size() - 2];
      const P& m = hull.back();
      if ((m.t - a.t) * (p.b - a.b) - (m.b - a.b) * (p.t - a.t) >= 0) hull.pop_back();
      else break;
    }
    hull.push_back(p);
  }
  auto endToEnd = [&] { return span > 0 ? (bytesAt(s, to) - bytesAt(s, from)) / span : 0; };
  if (hull.size() < 2) return endToEnd();
  size_t a = 0, b = hull.size() - 1;
  if (hull.size() >= 4) {
    a = 1;
    b = hull.size() - 2;
  } else if (hull.size() == 3) {
    // One edge is a gap's and one the line's: the gap is the shorter.
    if (hull[1].t - hull[0].t > hull[2].t - hull[1].t) b = 1;
    else a = 1;
  }
  double sec = hull[b].t - hull[a].t;
  // Too little left between the vertices to be a rate: the plain count.
  if (sec <= 0 || sec < span / 4) return endToEnd();
  return (hull[b].b - hull[a].b) / sec;
}

// When the first bytes arrived: the last sample before data, or the first.
Duration dataStart(const Series& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].bytes > 0) return i > 0 ? s[i - 1].at : s[i].at;
  return s.empty() ? Duration{0} : s.back().at;
}

// The same over all streams of a phase, which are sampled together: the
// line carries their sum.
double bytesAt(const StreamSamples& ss, Duration t) {
  double b = 0;
  for (const auto& s : ss) b += bytesAt(s, t);
  return b;
}

double spanRate(const StreamSamples& ss, Duration from, Duration to) {
  double r = 0;
  for (const auto& s : ss) r += seriesRate(s, from, to);
  return r;
}

Duration dataStart(const StreamSamples& ss) {
  Duration first = Duration::max();
  for (const auto& s : ss)
    if (!s.empty()) first = std::min(first, dataStart(s));
  return first == Duration::max() ? Duration{0} : first;
}

Duration lastSample(const StreamSamples& ss) {
  Duration end{0};
  for (const auto& s : ss)
    if (!s.empty()) end = std::max(end, s.back().at);
  return end;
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

// A POST to the upload endpoint; its body is generated as the connection
// takes it.
http::Request uploadRequest(const CloudflareOptions& o) {
  auto req = speedRequest(o, speedUploadURL(o.url));
  req.method = "POST";
  req.headers.emplace_back("Content-Type", "application/octet-stream");
  return req;
}

struct StreamState {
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
  long long size = kDownloadTransfer;
  http::TransferHooks hooks;
  hooks.onBody = [&](std::string_view d) { st.bytes.fetch_add(static_cast<long long>(d.size())); };
  while (!stop.stop_requested()) {
    auto req = speedRequest(o, speedDownloadURL(o.url, size));
    req.stop = stop;
    auto resp = http::perform(req, &s, hooks);
    // A transfer still running when the phase ends was answered all the same.
    if (resp.status >= 200 && resp.status <= 299) st.answered = true;
    if (stop.stop_requested() || !transferDone(st, resp)) break;
  }
  st.ended = true;
}

void uploadStream(Session& s, StreamState& st, const CloudflareOptions& o, std::stop_token stop) {
  long long size = kUploadTransfer, done = 0;
  while (!stop.stop_requested()) {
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
    done += (answered2xx && resp.ok()) ? size : handed;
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

// The streams' series summed into one: exact where every stream's was.
StreamSamples mergedStreams(const StreamSamples& ss) {
  using Held = ThroughputSample::Held;
  if (ss.size() < 2) return ss;
  std::vector<ThroughputSample> one = ss[0];
  for (size_t i = 1; i < ss.size(); ++i)
    for (size_t k = 0; k < one.size() && k < ss[i].size(); ++k) {
      one[k].bytes += ss[i][k].bytes;
      Held a = one[k].held, b = ss[i][k].held;
      one[k].held = a == Held::none && b == Held::none ? Held::none : Held::unknown;
    }
  return {one};
}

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

namespace {

struct PhaseResult {
  double mbps = 0;
  long long bytes = 0;
  bool answered = false;
  int badStatus = 0;
  std::string badReason;
  std::string error;
  Duration dataSpan{0};
  std::vector<double> loadedMs;  // round trips measured under load
};

// One direction: the streams run until the rate settles or the limit.
// `latency`, when given, measures round trips on its own open connection
// meanwhile.
PhaseResult runPhase(bool upload, std::vector<std::unique_ptr<Session>>& sessions, const CloudflareOptions& o,
                     Duration window, Duration roundTrip, Session* latency) {
  PhaseResult pr;
  std::vector<StreamState> states(sessions.size());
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
  for (auto& st : states) {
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

// Opens (or re-opens) every session's connection with an empty download,
// or for the upload with a small POST to the upload endpoint; returns the
// first failure when no session got an answer, or an upload answer outside
// 2xx.
std::string warmUp(std::vector<std::unique_ptr<Session>>& sessions, const CloudflareOptions& o, bool upload = false) {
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

SteadyRate steadyStateRate(const StreamSamples& s, Duration window, double tolerance) {
  SteadyRate r;
  if (s.empty() || s[0].size() < 2) return r;
  Duration end = lastSample(s), first = dataStart(s);
  if (window.count() > 0 && end - 2 * window >= first) {
    r.bytesPerSecond = spanRate(s, end - 2 * window, end);
    // Settled when the last three windows agree: two noisy windows agree
    // by chance too often.
    if (end - 3 * window < first) return r;
    double lo = -1, hi = 0;
    for (int k = 1; k <= 3; ++k) {
      double x = spanRate(s, end - k * window, end - (k - 1) * window);
      lo = lo < 0 ? x : std::min(lo, x);
      hi = std::max(hi, x);
    }
    r.stable = lo > 0 && hi - lo <= tolerance * hi;
    return r;
  }
  // Too short for two windows: all the data time.
  r.bytesPerSecond = spanRate(s, first, end);
  return r;
}

SteadyRate steadyStateRate(const std::vector<ThroughputSample>& samples, Duration window, double tolerance) {
  return steadyStateRate(StreamSamples{samples}, window, tolerance);
}

PhaseFigure phaseFigure(const StreamSamples& s, Duration window, Duration roundTrip) {
  PhaseFigure f;
  if (s.empty() || s[0].size() < 2) return f;
  Duration first = dataStart(s), end = lastSample(s);
  // The more of the steady run the figure sees, the less a single stall
  // weighs; the end of a ramp at its start lies under the hull's first
  // edge, which is left out.
  Duration w = std::max(window, (end - first) / 3);
  f.bytesPerSecond = steadyStateRate(s, w).bytesPerSecond;
  f.from = std::max(first, end - 2 * w);
  if (end - 2 * w < first) return f;
  double atEnd = spanRate(s, end - w, end);
  Duration lag = std::max<Duration>(roundTrip, 100ms);
  for (size_t k = 0; k < s[0].size(); ++k) {
    Duration at = s[0][k].at, a = at - lag;
    if (a < first) continue;
    double rate = (bytesAt(s, at) - bytesAt(s, a)) / std::chrono::duration<double>(lag).count();
    if (rate < 0.9 * atEnd) continue;
    // A ramp that ended before the usual span leaves it as it is.
    if (a > f.from && end - a >= std::max(window / 2, (end - first) / 4)) {
      f.bytesPerSecond = spanRate(s, a, end);
      f.from = a;
    }
    break;
  }
  return f;
}

PhaseFigure phaseFigure(const std::vector<ThroughputSample>& samples, Duration window, Duration roundTrip) {
  return phaseFigure(StreamSamples{samples}, window, roundTrip);
}

std::string bufferbloatGrade(double increaseMs) {
  if (increaseMs < 5) return "A+";
  if (increaseMs < 30) return "A";
  if (increaseMs < 60) return "B";
  if (increaseMs < 200) return "C";
  if (increaseMs < 400) return "D";
  return "F";
}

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
    // The transfers broke before there was time to see a rate.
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
  std::string cli = lookPath("speedtest");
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

SpeedResult RunSpeedTest() { return runSpeedTest(SpeedOptions{}); }

}  // namespace corvane
