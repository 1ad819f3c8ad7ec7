// Section writers of the report, in report order. Each handles an absent
// record or an empty list itself (usually with a one-line notice or nothing).
#pragma once

#include <optional>
#include <vector>

#include "model/diagdata.h"
#include "report/formatter.h"

namespace corvane {

void writeHeader(formatter& f, const DiagData& d);
void writeTop3Section(formatter& f, const DiagData& d);
void writeSysSection(formatter& f, const std::optional<SysInfo>& s);
void writeSecuritySection(formatter& f, const std::optional<SecurityInfo>& s);
void writeAgentsSection(formatter& f, const std::optional<AgentsInfo>& a);
void writeNetSection(formatter& f, const std::optional<NetInfo>& n);
void writeWiFiSection(formatter& f, const std::optional<WiFiScan>& w);
void writePingSection(formatter& f, const std::vector<PingResult>& pings);
void writeDNSSection(formatter& f, const std::vector<DnsResult>& dns);
void writeSpeedSection(formatter& f, const std::optional<SpeedResult>& s);
void writeTCPSection(formatter& f, const std::vector<TcpResult>& tcp);
void writeTracerouteSection(formatter& f, const std::vector<TracerouteResult>& traces);
void writePerfSection(formatter& f, const std::optional<PerfInfo>& p);
void writeWANSection(formatter& f, const std::optional<WANInfo>& w);
void writeWANExposureSection(formatter& f, const std::optional<WANExposure>& e);
void writeURLTestSection(formatter& f, const std::optional<URLTestResult>& u);
void writeHostReachSection(formatter& f, const std::optional<HostReachResult>& h);
void writeTLSAuditSection(formatter& f, const std::optional<TLSAuditResult>& t);
void writePortCheckSection(formatter& f, const std::optional<PortCheckResult>& p);
void writeMailProbeSection(formatter& f, const std::optional<MailProbeBundle>& m);
void writeIPv6Section(formatter& f, const std::optional<IPv6Result>& r);
void writeNTPDriftSection(formatter& f, const std::optional<NTPDriftResult>& r);
void writeNATSTUNSection(formatter& f, const std::optional<NATTypeResult>& r);
void writeMSPHealthSection(formatter& f, const std::optional<MSPHealth>& m);
void writeConnectivitySection(formatter& f, const std::optional<ConnectivityInfo>& c,
                              const std::optional<MTUResult>& mtu);
void writeHWExtraSection(formatter& f, const std::optional<HWExtra>& hw);
void writeM365HealthSection(formatter& f, const std::optional<M365HealthInfo>& m);
void writeTeamsVoIPSection(formatter& f, const std::optional<TeamsVoIPResult>& t);
void writeTCPHealthSection(formatter& f, const std::optional<TCPHealth>& t, const std::optional<NetInfo>& net);
void writeReplaySection(formatter& f, const std::optional<ReplayInfo>& r);
// The quick look at the ways out: one line per question, then the cause.
void writeQuickLookSection(formatter& f, const std::optional<QuickLookResult>& q);
std::string quickProbeStatus(const QuickProbe& p);
void writeSeveritySection(formatter& f, const std::optional<SeverityScore>& s);
void writeAnalysis(formatter& f, const DiagData& d);
void writeFooter(formatter& f, const DiagData& d);

}  // namespace corvane
