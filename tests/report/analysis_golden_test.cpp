// Whole-text checks of the analysis output for two rich runs, so that a
// change of any byte in the Top 3, MSP health, severity or analysis
// sections shows. Set CORVANE_UPDATE_GOLDEN=1 to rewrite the files after an
// intended change (and review the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "report/analysis.h"
#include "collect/netpath/msp.h"
#include "report/build.h"
#include "cli/report_run.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

std::string goldenPath(const std::string& name) {
  return std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/analysis/" + name;
}

void expectGolden(const std::string& name, const std::string& got) {
  const std::string path = goldenPath(name);
  if (const char* u = std::getenv("CORVANE_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::ofstream(path, std::ios::binary) << got;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << name;
}

// The analysis rows of the report, in report order: Top 3, MSP health,
// score with correlations, severity section, analysis section.
std::string renderAnalysis(DiagData& d) {
  txtFormatter f;
  writeTop3Section(f, d);
  writeMSPHealthSection(f, d.MSPHealth);
  d.SeverityScore = ComputeSeverity(d);
  AppendCorrelationsToFindings(*d.SeverityScore, FindCorrelations(d));
  writeSeveritySection(f, d.SeverityScore);
  writeAnalysis(f, d);
  return f.result();
}

PingResult ping(std::string label, std::string target, double loss, double avg, double jitter,
                std::string err = "") {
  PingResult p;
  p.Label = std::move(label);
  p.Target = std::move(target);
  p.Sent = 20;
  p.Recv = static_cast<int>(20 - loss / 5);
  p.LossPct = loss;
  p.AvgMs = avg;
  p.JitterMs = jitter;
  p.Error = std::move(err);
  return p;
}

DiagData troubledNetwork() {
  DiagData d;
  d.Net = NetInfo{};
  d.Net->DefaultGateway = "192.168.15.1";
  d.Net->DNSServers = {"192.168.15.1", "8.8.8.8"};
  d.Net->VPNDetected = "FortiClient";
  d.Net->VPNInterface = "ppp0";
  d.Pings = {ping("Gateway", "192.168.15.1", 0, 4.2, 1.1), ping("Google DNS", "8.8.8.8", 15, 238.4, 61.7),
             ping("Outlook", "outlook.office365.com", 35, 260.5, 20.0),
             ping("Cloudflare", "1.1.1.1", 0, 0, 0, "exit status 1")};
  d.DNS = {{"outlook.office365.com", 0, 0, 0, 5, "", 5}, {"teams.microsoft.com", 742.3, 610, 880, 1, "1.2.3.4", 5}};
  d.Speed = SpeedResult{};
  d.Speed->Source = "cloudflare";
  d.Speed->DownloadMbps = 3.456;
  d.Speed->UploadMbps = 0.85;
  d.TCP = {{"outlook.office365.com", 443, "Outlook HTTPS", true, 31, ""},
           {"outlook.office365.com", 993, "Outlook IMAP", false, 0, "dial tcp: i/o timeout"},
           {"teams.microsoft.com", 443, "Teams", true, 28, ""}};
  d.URLTest = URLTestResult{};
  d.URLTest->Reachable = true;
  d.URLTest->SSLValid = false;
  d.Connectivity = ConnectivityInfo{};
  d.Connectivity->DNSHijack =
      DNSHijackResult{"cloudflare-dns.com", {"10.10.0.8"}, {"104.16.248.249", "104.16.249.249"}, false, "", ""};
  d.M365Health = M365HealthInfo{};
  d.M365Health->Probed = true;
  d.M365Health->IssuesActive = 2;
  d.TCPHealth = TCPHealth{120000, 7560, 6.3, 12, 4000, ""};
  d.TeamsVoIP = TeamsVoIPResult{};
  d.WiFiScan = WiFiScan{};
  d.WiFiScan->Available = d.WiFiScan->Connected = true;
  d.WiFiScan->CurrentSSID = "Corp-5G";
  d.WiFiScan->CurrentBSSID = "aa:bb:cc:00:11:22";
  d.WiFiScan->CurrentBand = "2.4GHz";
  d.WiFiScan->CurrentSignal = 24;
  d.WiFiScan->StickyClient = true;
  d.WiFiScan->APs = {{"Corp-5G", "aa:bb:cc:00:11:22", 24, -88, 1, "2.4GHz", "", 54, "WPA2", true},
                     {"Corp-5G", "aa:bb:cc:00:11:33", 82, -59, 36, "5GHz", "", 400, "WPA2", false}};
  d.WiFiScan->Issues = {"[CRITICO] Sinal muito fraco (24%)", "[ALERTA] Sticky client: AP mais forte disponível"};
  d.MailProbe = MailProbeBundle{};
  MailProbeResult smtp;
  smtp.Host = "smtp.office365.com";
  smtp.Port = 587;
  smtp.Protocol = "SMTP";
  smtp.Error = "dial tcp 52.97.1.1:587: i/o timeout";
  d.MailProbe->Probes = {smtp};
  d.NTPDrift = NTPDriftResult{};
  d.NTPDrift->AnyReachable = true;
  d.NTPDrift->MaxAbsOffsetSec = 12.46;
  d.NATSTUN = NATTypeResult{};
  MSPHealth m;
  m.ProxyConfigured = true;
  m.ProxyServer = "http://proxy.corp.local:3128";
  m.DefaultGateway = "192.168.15.1";
  m.GatewayReachable = true;
  m.GatewayRTTms = 73;
  buildMSPFindings(m);
  d.MSPHealth = m;
  return d;
}

DiagData troubledHost() {
  DiagData d;
  d.Perf = PerfInfo{};
  d.Perf->CPULoadPct = 97.35;
  d.Perf->MemUsedPct = 96.5;
  d.Perf->MemFreeGB = 0.27;
  d.Perf->Disks = {{"/", 58.0, 1.4, 97.6}, {"/home", 200.0, 24.5, 87.75}, {"/boot", 1.0, 0.6, 40.0}};
  d.Perf->CritEventCount = 187;
  d.Sec = SecurityInfo{};
  d.Sec->AntivirusName = "nenhum detectado";
  d.Sec->AntivirusState = "unknown";
  d.Sec->FirewallDomain = d.Sec->FirewallPrivate = d.Sec->FirewallPublic = "OFF";
  d.Sec->DiskHealth = {{"Samsung SSD 870", "", "OK", 465.8}, {"WDC WD10EZEX", "", "Pred Fail", 931.5}};
  d.Agents = AgentsInfo{};
  d.Agents->Agents = {{"NinjaOne", true, false, "ninjarmm-agent.service", "Stopped"},
                      {"Bitdefender", true, true, "bdsec.service", "Running"},
                      {"ScreenConnect", false, false, "", "Not Found"}};
  d.Connectivity = ConnectivityInfo{};
  d.Connectivity->HostsMods = std::vector<HostsModification>(7, {"10.0.0.9", "intranet.local", ""});
  d.TLSAudit = TLSAuditResult{};
  d.TLSAudit->Host = "intranet.exemplo.com.br";
  d.TLSAudit->Port = 443;
  d.TLSAudit->Reachable = true;
  d.TLSAudit->Vulnerabilities = {
      {"CERT_EXPIRED", "CRITICO", "Certificado expirado", "NotAfter 2026-11-30T23:59:59Z"},
      {"NO_TLS13", "AVISO", "TLS 1.3 não suportado", "apenas TLS 1.2"}};
  d.PortCheck = PortCheckResult{};
  d.PortCheck->Host = "intranet.exemplo.com.br";
  d.PortCheck->Results = {{80, "HTTP", true, 3, ""}, {443, "HTTPS", false, 0, "connection refused"}};
  d.IPv6 = IPv6Result{};
  d.IPv6->HasIPv6Address = d.IPv6->AAAAResolves = true;
  d.NTPDrift = NTPDriftResult{};
  d.NTPDrift->AnyReachable = true;
  d.NTPDrift->MaxAbsOffsetSec = 95.04;
  d.WANExposure = WANExposure{};
  d.WANExposure->Ports = {22, 3389};
  d.Pings = {ping("Gateway", "10.0.0.1", 0, 1.2, 0.3)};
  d.TCP = {{"outlook.office365.com", 443, "Outlook HTTPS", true, 20, ""}};
  d.Speed = SpeedResult{};
  d.Speed->DownloadMbps = 94.25;
  d.Speed->UploadMbps = 40.05;
  MSPHealth m;
  m.DefaultGateway = "10.0.0.1";
  m.GatewayReachable = true;
  m.GatewayRTTms = 2;
  m.APIPADetected = true;
  m.APIPAInterface = "enp0s31f6";
  buildMSPFindings(m);
  d.MSPHealth = m;
  return d;
}

TEST(AnalysisGolden, TroubledNetwork) {
  DiagData d = troubledNetwork();
  testing::internal::CaptureStderr();
  std::string out = renderAnalysis(d);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  expectGolden("troubled_network.txt", out);
}

TEST(AnalysisGolden, TroubledHost) {
  DiagData d = troubledHost();
  expectGolden("troubled_host.txt", renderAnalysis(d));
}

// Build stores the score anew each time and computes MSP health only once.
// Advice is for the machine it runs on: none of the Windows tools.
TEST(AnalysisGolden, AdviceNamesNoWindowsTool) {
  for (DiagData d : {troubledNetwork(), troubledHost()}) {
    std::string text = renderAnalysis(d);
    for (const auto& f : collectFindings(d)) text += f.NextAction + f.Tension + f.Mechanism + f.Title;
    for (const char* tool : {"netsh", "w32tm", "Task Manager", "Event Viewer", "cleanmgr", "Run as administrator",
                             "GPO", "Windows perde", "borda do Windows"})
      EXPECT_EQ(text.find(tool), std::string::npos) << tool;
  }
}

TEST(AnalysisBuild, ScoreRecomputedHealthReused) {
  DiagData d = troubledNetwork();
  d.MSPHealth->ProxyServer = "marker";  // a recomputation would lose it
  std::string first = Build(d);
  SeverityScore s1 = *d.SeverityScore;
  std::string second = Build(d);
  SeverityScore s2 = *d.SeverityScore;
  EXPECT_EQ(first, second);
  EXPECT_EQ(d.MSPHealth->ProxyServer, "marker");
  EXPECT_EQ(s1.Total, s2.Total);
  EXPECT_EQ(s1.Findings, s2.Findings);  // correlations not appended twice
  EXPECT_EQ(s2.Findings.size(), 4u);
  EXPECT_NE(first.find("COMEÇA POR AQUI — TOP 3 ACHADOS"), std::string::npos);
  EXPECT_LT(first.find("COMEÇA POR AQUI"), first.find("SAUDE DE REDE (PROXY / GATEWAY)"));
  EXPECT_LT(first.find("SAUDE DE REDE"), first.find("SEVERITY SCORE"));
  EXPECT_LT(first.find("SEVERITY SCORE"), first.find("ANALISE PRELIMINAR"));
}

// Without a record, Build runs the check itself (no gateway here, so no
// connection is attempted) and keeps the result.
TEST(AnalysisBuild, HealthComputedWhenAbsent) {
  DiagData d;
  Build(d);
  ASSERT_TRUE(d.MSPHealth.has_value());
  EXPECT_EQ(d.MSPHealth->DefaultGateway, "");
  EXPECT_FALSE(d.MSPHealth->GatewayReachable);
  ASSERT_TRUE(d.SeverityScore.has_value());
  EXPECT_EQ(d.SeverityScore->Total, 100);
}

}  // namespace
}  // namespace corvane
