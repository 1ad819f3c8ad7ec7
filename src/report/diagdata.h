// The one record of a diagnostic run: who asked, what every collector found,
// and the results derived while the report is built.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "report/model/analysis.h"
#include "report/model/connectivity.h"
#include "report/model/exposure.h"
#include "report/model/host.h"
#include "report/model/hostreach.h"
#include "report/model/ipv6.h"
#include "report/model/m365.h"
#include "report/model/mail.h"
#include "report/model/msp.h"
#include "report/model/net.h"
#include "report/model/ntp.h"
#include "report/model/reach.h"
#include "report/model/speed.h"
#include "report/model/stun.h"
#include "report/model/tcphealth.h"
#include "report/model/tlsaudit.h"
#include "report/model/urltest.h"
#include "report/model/wan.h"
#include "report/model/wifi.h"

namespace corvane {

inline constexpr const char* kVersion = "4.0.0";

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
};

void writeValue(json::Writer& w, const DiagData& d);

}  // namespace corvane
