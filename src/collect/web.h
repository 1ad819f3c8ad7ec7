// Web measurements: URL test, speed test, connectivity checks and MTU.
//
// The public collectors take only what the run hands them and use the
// endpoint table. Everything they talk to (hosts, ports, URL bases, time
// limits) is also reachable through the lower-case functions below, so the
// tests point them at servers of their own on loopback.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/endpoints.h"
#include "model/diagdata.h"

namespace corvane {

namespace http {
struct TcpCounters;
}

URLTestResult RunURLTest(const std::string& url, bool includePageSpeed);
SpeedResult RunSpeedTest();
ConnectivityInfo RunConnectivityChecks(const std::vector<std::string>& dnsServers);
MTUResult GetMTUInfo(const std::string& primaryAdapter);

// ---------------------------------------------------------------- URL test

// A URL split the way the HTTP client understands it. `host` keeps the
// brackets of an IPv6 literal and the port; hostname() drops both.
struct ParsedURL {
  std::string scheme;
  std::string userinfo;  // raw, without "@"
  bool hasUserinfo = false;
  std::string host;      // host[:port], brackets kept
  std::string path;      // decoded
  std::string rawPath;   // as written
  std::string rawQuery;  // as written
  std::string fragment;
  std::string hostname() const;
  std::string port() const;
  // Canonical text form (path re-escaped); the form requests are sent with.
  std::string str() const;
};

// Parses an absolute or relative URL. Returns "" or the error text in the
// form `parse "<url>": <reason>`.
std::string parseURL(std::string_view raw, ParsedURL& out);

// The scheme-prefix rule of the URL test: the text to test and whether the
// caller's text was kept as it is.
std::string normalizeTestURL(std::string_view raw);

struct URLTestOptions {
  int sslPort = 443;  // the certificate probe's port when the URL names none
  std::string pageSpeedBase = "https://" + endpoints::kPageSpeed;
  Duration httpTimeout = std::chrono::seconds(30);
  Duration sslTimeout = std::chrono::seconds(10);
  Duration ocspTimeout = std::chrono::seconds(5);
  Duration pageSpeedTimeout = std::chrono::seconds(25);
};

URLTestResult runURLTest(const std::string& url, bool includePageSpeed, const URLTestOptions& o);
void runHTTPProbe(const std::string& url, URLTestResult& r, Duration timeout = std::chrono::seconds(30));
void runSSLProbe(const std::string& host, URLTestResult& r, int port = 443,
                 Duration timeout = std::chrono::seconds(10), Duration ocspTimeout = std::chrono::seconds(5));
void probeOCSPLatency(const std::string& responderURL, URLTestResult& r, Duration timeout = std::chrono::seconds(5));
void runPageSpeed(const std::string& url, URLTestResult& r,
                  const std::string& apiBase = "https://" + endpoints::kPageSpeed,
                  Duration timeout = std::chrono::seconds(25));
// The API request for `url`; `key` appended when non-empty.
std::string pageSpeedRequestURL(const std::string& apiBase, const std::string& url, const std::string& key);
// Reads the score and the four audits from a PageSpeed answer. On any
// error the record is left untouched and the error text is returned.
std::string parsePageSpeed(std::string_view body, URLTestResult& r);

// -------------------------------------------------------------- speed test

// Reads the Ookla CLI's JSON result into the figures of `r`. Returns ""
// or the decoding error (then `r` is untouched).
std::string parseOoklaOutput(std::string_view out, SpeedResult& r);

SpeedResult runOokla(const std::string& path, Duration limit = std::chrono::seconds(90));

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
};
SpeedResult runCloudflareFallback(const CloudflareOptions& o = {});

// Cumulative bytes moved by one stream (or by all streams) of one
// direction, `at` after the direction started.
struct ThroughputSample {
  Duration at{0};
  long long bytes = 0;
  // Whether the count is known to be all the line delivered (`none` held
  // back), or may lag it where the kernel holds received bytes behind a gap
  // (`unknown`: a count of bytes handed over in order).
  enum class Held : unsigned char { unknown, none } held = Held::unknown;
};

// One series of samples per connection of a phase, all taken at the same
// moments; the rate of the phase is the sum of theirs.
using StreamSamples = std::vector<std::vector<ThroughputSample>>;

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

struct SteadyRate {
  double bytesPerSecond = 0;
  bool stable = false;  // the last three windows agreed within the tolerance
};

// The rate of the last two windows of `window` each, read between the
// first and the last sample inside them that held nothing back, or without
// such samples between the vertices of the samples' upper hull (either way
// bytes held back by the kernel and released at once do not count as a
// change of rate). It is stable when each of the last three windows agrees
// with the others within `tolerance` (a fraction); the ramp before them is
// left out.
// With fewer samples than two windows need, the rate over all samples from
// the first that moved data (not stable).
SteadyRate steadyStateRate(const StreamSamples& samples, Duration window, double tolerance = 0.07);
SteadyRate steadyStateRate(const std::vector<ThroughputSample>& samples, Duration window, double tolerance = 0.07);

// The figure of a finished phase: the later two thirds of the data time, at
// least the two windows of `window` that settle a phase, read as above; but
// from the end of the ramp when those spans still reach into it. On a long
// round trip TCP's start takes half of a phase and more, so a fixed share of
// the data time would take in its last part. The ramp ends where the rate
// over one round trip (`roundTrip`, at least 100 ms) first reaches 90 % of
// the rate at the end; a start after that is taken only while a quarter of
// the data time, and half a window, remains.
struct PhaseFigure {
  double bytesPerSecond = 0;
  Duration from{0};  // where the span it was read over starts
};
PhaseFigure phaseFigure(const StreamSamples& samples, Duration window, Duration roundTrip);
PhaseFigure phaseFigure(const std::vector<ThroughputSample>& samples, Duration window, Duration roundTrip);

// "A+" to "F" for the rise of the round trip under load, in milliseconds.
std::string bufferbloatGrade(double increaseMs);

// The URL of a download of `bytes` bytes and of the upload, derived from
// the download URL.
std::string speedDownloadURL(const std::string& url, long long bytes);
std::string speedUploadURL(const std::string& url);

struct RegionTarget {
  std::string Region;
  std::string Endpoint;
};
const std::vector<RegionTarget>& regionTargets();
std::vector<RegionLatency> MeasureRegionLatency(const std::vector<RegionTarget>& targets = regionTargets(),
                                                Duration timeout = std::chrono::seconds(5));

struct SpeedOptions {
  Duration ooklaLimit = std::chrono::seconds(90);
  CloudflareOptions cloudflare;
  std::vector<RegionTarget> regions = regionTargets();
  Duration regionTimeout = std::chrono::seconds(5);
};
SpeedResult runSpeedTest(const SpeedOptions& o);

// ----------------------------------------------------- connectivity checks

using LookupFn = std::function<std::string(const std::string& host, std::chrono::steady_clock::time_point deadline,
                                           std::vector<std::string>& out)>;

std::string systemLookup(const std::string& host, std::chrono::steady_clock::time_point deadline,
                         std::vector<std::string>& out);

struct DNSHijackOptions {
  std::string domain = endpoints::kCloudflareDoH;
  LookupFn systemResolve = systemLookup;  // the configured resolver (getaddrinfo)
  std::string publicServer = endpoints::kCloudflareDNS;  // IP literal
  int publicPort = 53;
  Duration limit = std::chrono::seconds(5);           // both lookups together
  Duration attemptTimeout = std::chrono::seconds(3);  // each query to the public server
};

struct ConnectivityOptions {
  std::string captiveURL = "http://" + endpoints::kConnectivityCheck + "/generate_204";
  Duration captiveTimeout = std::chrono::seconds(6);
  DNSHijackOptions dns;
};

ConnectivityInfo runConnectivityChecks(const std::vector<std::string>& dnsServers, const ConnectivityOptions& o);
CaptivePortalResult detectCaptivePortal(const std::string& url = "http://" + endpoints::kConnectivityCheck +
                                                                 "/generate_204",
                                        Duration timeout = std::chrono::seconds(6));
// Reads /etc/hosts (through the fixture root); empty when unreadable.
std::vector<HostsModification> parseHostsFile();
std::vector<HostsModification> parseHostsText(std::string_view text);
bool isLoopback(std::string_view addr);
DNSHijackResult checkDNSHijack(const std::string& configServer, const DNSHijackOptions& o = {});

// Lookups under a deadline (systemLookup is declared above). Return "" or
// the error text; `out` gets the unique address texts in answer order.
std::string publicLookup(const std::string& host, const std::string& server, int port, Duration attemptTimeout,
                         std::chrono::steady_clock::time_point deadline, std::vector<std::string>& out);

// --------------------------------------------------------------------- MTU

struct IfaceMTUInfo {
  std::string Name;
  int MTU = 0;
  bool Up = false;
  bool Loopback = false;
  bool GlobalUnicast = false;  // has at least one global unicast address
};

// Interfaces in system (index) order.
std::vector<IfaceMTUInfo> listInterfaces();
// What a TCP connection tells about the path: the MSS the peer accepts
// (the segment size of the connection, TCP options added back) and the
// MTU the kernel holds for the route (-1 when unknown).
struct TCPPathProbe {
  int MSS = 0;
  int RouteMTU = -1;
  int HeaderBytes = 40;  // IP + TCP headers without options (60 over IPv6)
};

// The MTU decision from the interface list and the probe (absent when the
// probe failed): the path MTU is the smallest of MSS + headers, the route's
// MTU and the interface's MTU.
MTUResult computeMTU(const std::string& primaryAdapter, const std::vector<IfaceMTUInfo>& ifaces,
                     std::optional<TCPPathProbe> probe);
std::optional<TCPPathProbe> probeTCPMSS(const std::string& host = endpoints::kCloudflareDNS, int port = 443,
                                        Duration timeout = std::chrono::seconds(3));

}  // namespace corvane
