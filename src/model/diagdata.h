// The one record of a diagnostic run: who asked, what every collector found,
// and the results derived while the report is built.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "model/analysis.h"
#include "model/connectivity.h"
#include "model/exposure.h"
#include "model/host.h"
#include "model/hostreach.h"
#include "model/ipv6.h"
#include "model/m365.h"
#include "model/mail.h"
#include "model/msp.h"
#include "model/net.h"
#include "model/ntp.h"
#include "model/quicklook.h"
#include "model/reach.h"
#include "model/speed.h"
#include "model/stun.h"
#include "model/tcphealth.h"
#include "model/tlsaudit.h"
#include "model/urltest.h"
#include "model/wan.h"
#include "model/wifi.h"

namespace corvane {

inline constexpr const char* kVersion = "4.0.0";
// The version of the JSON document's contract (SchemaVersion). Keys are only
// ever appended; this changes when a key changes meaning or type.
inline constexpr int kSchemaVersion = 1;

// No step collects browser extensions or AS numbers per hop on Linux; the
// fields stay in the record (always null) because consumers expect the keys.
struct BrowserExtension {
  std::string Name;
};
struct ASNInfo {
  std::string ASN;
};
void writeValue(json::Writer& w, const BrowserExtension& v);
void writeValue(json::Writer& w, const ASNInfo& v);

struct DiagData {
  std::string Nome;
  std::string Email;
  std::string Descricao;
  std::string Version;
  std::optional<SysInfo> Sys;
  std::optional<NetInfo> Net;
  std::vector<PingResult> Pings;
  std::vector<DnsResult> DNS;
  std::optional<SpeedResult> Speed;
  std::vector<TcpResult> TCP;
  std::vector<TracerouteResult> Traces;
  std::optional<PerfInfo> Perf;
  std::optional<SecurityInfo> Sec;
  std::optional<AgentsInfo> Agents;
  std::optional<WANInfo> WAN;
  std::optional<URLTestResult> URLTest;
  std::optional<ConnectivityInfo> Connectivity;
  std::optional<HWExtra> HW;
  std::vector<BrowserExtension> BrowserExt;
  std::optional<MTUResult> MTU;
  std::optional<M365HealthInfo> M365Health;
  std::optional<corvane::TCPHealth> TCPHealth;
  std::optional<ReplayInfo> Replay;
  std::optional<TeamsVoIPResult> TeamsVoIP;
  std::optional<corvane::WANExposure> WANExposure;
  std::optional<ADInfo> AD;
  std::optional<corvane::WiFiScan> WiFiScan;
  std::optional<TLSAuditResult> TLSAudit;
  std::optional<PortCheckResult> PortCheck;
  std::optional<MailProbeBundle> MailProbe;
  std::optional<IPv6Result> IPv6;
  std::optional<NTPDriftResult> NTPDrift;
  std::optional<NATTypeResult> NATSTUN;
  std::map<std::string, ASNInfo> ASNHopMap;
  std::optional<HostReachResult> HostReach;
  std::optional<corvane::MSPHealth> MSPHealth;
  std::optional<corvane::SeverityScore> SeverityScore;
  Time GeneratedAt{};
  // Steps of the run left out on request (-skip), by their run-table names.
  std::vector<std::string> Skipped{};
  // The run's findings, ranked as the report ranks them (its Top 3 are the
  // first three); filled when the record is finished, absent before.
  std::optional<std::vector<Finding>> Findings{};
  // The run's first seconds: which ways out answered, and the root cause
  // they point to. Absent when the step did not run.
  std::optional<QuickLookResult> QuickLook{};
};

void writeValue(json::Writer& w, const DiagData& d);

// The JSON Schema of the document writeValue gives, derived from the record
// writers themselves.
std::string jsonSchema();

}  // namespace corvane
