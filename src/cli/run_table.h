// The diagnostic run as a table: one row per step, in calling order, with
// its progress percentage and text, the condition under which it runs, and
// the collector it calls with its inputs (what the user asked for, or what
// an earlier row stored in the record). The single run walks every row;
// schedule samples and the quick TLS mode walk named subsets of the same
// rows, so a collector is wired to its inputs in exactly one place.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/timeout.h"
#include "model/diagdata.h"

namespace corvane {

// What the user asked of a run: the options that steer the rows.
struct RunRequest {
  std::string nome, email, desc;  // copied into the record as given
  std::string url;                // -url: the site rows run only with it
  bool pageSpeed = true;          // not -no-pagespeed
  std::string host;               // -host: the host-reach row runs only with it
  int replay = 0;                 // -replay: the replay row runs from 2 rounds
  int replayInterval = 30;        // -replay-interval, seconds
  // -tls HOST[:PORT]: the TLS audit's target as typed (the audit cleans it
  // up itself, brackets, port and pasted URL included), in place of the host
  // read from -url.
  std::string tlsTarget;
  // -skip: rows left out, by name (see skippableSteps()); the record lists
  // those that would have run.
  std::vector<std::string> skip;
  // -speed-max-mb: the speed test's data cap in MB; 0 when not asked for
  // (the built-in default cap, and the Ookla CLI where installed).
  int speedMaxMB = 0;
};

// The collectors the rows call, one member per collector. liveCollectors()
// gives the real ones; tests hand in fakes that record their inputs.
struct Collectors {
  std::function<void()> ensureDB;
  std::function<SysInfo(std::string*)> sysInfo;
  std::function<NetInfo(std::string*)> netInfo;
  std::function<std::vector<PingResult>(const std::string& gateway, const std::vector<std::string>& dnsServers)>
      pings;
  std::function<std::vector<DnsResult>()> dns;
  std::function<SpeedResult(int maxMB)> speed;
  std::function<std::vector<TcpResult>()> tcp;
  std::function<std::vector<TracerouteResult>()> traceroutes;
  std::function<PerfInfo(std::string*)> perf;
  std::function<SecurityInfo(std::string*)> security;
  std::function<AgentsInfo()> agents;
  std::function<WANInfo(const std::string& dbPath)> wan;
  std::function<ConnectivityInfo(const std::vector<std::string>& dnsServers)> connectivity;
  std::function<HWExtra()> hwExtra;
  std::function<MTUResult(const std::string& primaryAdapter)> mtu;
  std::function<M365HealthInfo()> m365Health;
  std::function<TCPHealth()> tcpHealth;
  // Called by the first row: what the run measures over its own window
  // (the kernel's TCP counters) reads its starting point here.
  std::function<void()> runStart;
  std::function<TeamsVoIPResult()> teamsVoIP;
  std::function<MailProbeBundle()> mailProbes;
  std::function<IPv6Result()> ipv6;
  std::function<NTPDriftResult()> ntpDrift;
  std::function<NATTypeResult()> natSTUN;
  std::function<URLTestResult(const std::string& url, bool includePageSpeed)> urlTest;
  std::function<TLSAuditResult(const std::string& host, int port)> tlsAudit;
  std::function<PortCheckResult(const std::string& host, const std::vector<int>& ports, Duration perPort)>
      portCheck;
  std::function<HostReachResult(const std::string& target, const std::vector<VPNInfo>& vpns)> hostReach;
  std::function<ReplayInfo(int iterations, int intervalSec, const std::string& gateway,
                           const std::vector<std::string>& dnsServers, const std::string& targetURL)>
      replay;
  std::function<WANExposure(const std::string& publicIP)> exposure;
  std::function<WiFiScan()> wifiScan;  // the survey; the row analyses it
  // The quick look at the ways out; unset: the row does nothing and the
  // run is not bounded by it.
  std::function<QuickLookResult(const NetInfo&)> quickLook;
};
Collectors liveCollectors();

// What the two guarded rows (system and network records) do when their
// collector fails or outlives the guard. The single run tells the user and
// goes on with a stand-in record (host name "desconhecido", an empty network
// record); a schedule sample keeps whatever came back (no system record after
// a time-out, the collector's own record after an error) and tells only a
// time-out, through `warn`.
enum class GuardFailures { Report, KeepSilently };

// The guards of those two rows, kept across the walks that share one
// RunHooks (a schedule's samples): a collector still hanging from an
// earlier walk is not started again.
struct GuardedRows {
  RepeatedGuard<SysInfo> sys;
  RepeatedGuard<NetInfo> net;
};

// How one walk behaves around its rows.
struct RunHooks {
  // Called before each row with its percentage and text; empty: no progress.
  std::function<void(int percent, const std::string& text)> progress;
  // The guarded rows' failure lines ("sysinfo: ...\n"), with GuardFailures::Report.
  std::function<void(const std::string& line)> warn;
  // When the record is stamped (GeneratedAt, taken after the collectors).
  std::function<Time()> clock = [] { return now(); };
  Duration guard = std::chrono::seconds(15);
  GuardFailures onGuardFailure = GuardFailures::Report;
  std::shared_ptr<GuardedRows> guarded = std::make_shared<GuardedRows>();
};

// The state a row works on: the request, the collectors, the hooks and the
// record filled so far.
struct RunContext {
  const RunRequest& req;
  const Collectors& col;
  const RunHooks& hooks;
  DiagData& d;
  // The network record of the network row; an empty one when that row was
  // not walked (a later row still gets its inputs, all empty).
  const NetInfo& net() const;
  // The rows this walk will run (their handles), known before the first.
  std::vector<std::string_view> planned;
  bool plans(std::string_view step) const;
  // The pings, when they started beside the quick look.
  std::future<std::vector<PingResult>> earlyPings;
};

struct RunStep {
  const char* name;  // the handle that subsets use
  int percent;
  std::function<std::string(const RunRequest&)> text;
  bool (*when)(const RunRequest&);  // nullptr: always
  void (*act)(RunContext&);         // nullptr: the progress line is all
};

// Every row, in calling order.
const std::vector<RunStep>& runTable();

// Named subsets of the table.
// Once before a schedule's samples: the geolocation database.
inline const std::vector<std::string_view> kScheduleStartSteps = {"geoip-db"};
// One schedule sample: the light collectors and the record's assembly.
inline const std::vector<std::string_view> kScheduleSampleSteps = {"sysinfo", "netinfo", "ping",
                                                                   "dns",     "url-test", "assemble"};
// The quick TLS mode: the audit alone.
inline const std::vector<std::string_view> kTLSQuickSteps = {"tls-audit"};

// The rows named, in table order. A name that is not in the table is a
// programming error (a subset would silently lose a row): it throws
// std::invalid_argument.
std::vector<const RunStep*> runSteps(const std::vector<std::string_view>& names);
// The whole table.
std::vector<const RunStep*> runSteps();
// The rows a user may leave out (-skip), in table order: every row that
// collects something. The first row, the record's assembly and the two rows
// that only keep their progress line are not among them.
std::vector<std::string_view> skippableSteps();

// Walks the rows in order: for each one whose condition holds, the progress
// line, then its action. Returns the record the rows filled.
DiagData walkRun(const std::vector<const RunStep*>& steps, const RunRequest& req, const Collectors& col,
                 const RunHooks& hooks);

// "[%3d%%] %s\n": the progress line as the single run prints it.
std::string progressLine(int percent, const std::string& text);

}  // namespace corvane
