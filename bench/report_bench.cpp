// Cost of turning a fully populated record into the report text and into
// JSON. Build re-sanitises and re-scores the record each time; the MSP-health
// check is filled in advance so the benchmark measures no network.
#include <benchmark/benchmark.h>

#include "base/text.h"
#include "report/build.h"
#include "cli/report_run.h"

namespace corvane {
namespace {

DiagData populated() {
  DiagData d;
  d.Nome = "Ana Souza";
  d.Email = "ana@example.com";
  d.Descricao = "Teams cai nas chamadas\ndesde segunda";
  d.Version = kVersion;
  d.GeneratedAt = now();
  d.Sys = SysInfo{};
  d.Sys->Hostname = "nb-ana";
  d.Net = NetInfo{};
  for (int i = 0; i < 4; ++i) {
    Adapter a;
    a.Name = strf("eth%d", i);
    a.MACAddress = "00:11:22:33:44:55";
    a.IPAddresses = {strf("10.0.%d.10", i), "fd00::10"};
    a.DNSServers = {"10.0.0.1", "1.1.1.1"};
    if (i == 1) a.WiFi = WiFiDetail{};
    d.Net->Adapters.push_back(a);
  }
  d.Net->DefaultGateway = "10.0.0.1";
  d.Net->DNSServers = {"10.0.0.1", "1.1.1.1"};
  d.Net->VPNs.resize(2);
  for (int i = 0; i < 8; ++i) {
    PingResult p;
    p.Target = strf("target%d.example", i);
    d.Pings.push_back(p);
  }
  d.DNS.resize(5);
  d.TCP.resize(8);
  for (int t = 0; t < 3; ++t) {
    TracerouteResult tr;
    for (int h = 1; h <= 30; ++h) {
      TraceHop hop;
      hop.Hop = h;
      hop.IPs = {strf("100.64.%d.%d", t, h)};
      hop.RTTs = {10.5, 11.2, -1};
      tr.Hops.push_back(hop);
    }
    d.Traces.push_back(tr);
  }
  d.Speed = SpeedResult{};
  d.Speed->RegionLatency.resize(3);
  d.Perf = PerfInfo{};
  d.Perf->TopCPUProcs.resize(5);
  d.Perf->TopRAMProcs.resize(5);
  d.Perf->Disks.resize(6);
  d.Sec = SecurityInfo{};
  d.Sec->DiskHealth.resize(2);
  d.Agents = AgentsInfo{};
  for (int i = 0; i < 25; ++i) {
    AgentStatus a;
    a.Name = strf("Agent %d", i);
    a.State = "Not Found";
    d.Agents->Agents.push_back(a);
  }
  d.WAN = WANInfo{};
  d.WAN->PublicIP = "203.0.113.7";
  d.URLTest = URLTestResult{};
  d.URLTest->URL = "https://www.exemplo.com.br/";
  d.Connectivity = ConnectivityInfo{};
  d.Connectivity->HostsMods.resize(20);
  d.HW = HWExtra{};
  d.MTU = MTUResult{};
  d.M365Health = M365HealthInfo{};
  d.M365Health->Issues.resize(5);
  d.TCPHealth = TCPHealth{};
  d.Replay = ReplayInfo{};
  d.Replay->Samples.resize(10);
  for (auto& s : d.Replay->Samples) s.PingResults.resize(4);
  d.TeamsVoIP = TeamsVoIPResult{};
  d.WANExposure = WANExposure{};
  d.WANExposure->Ports = {22, 80, 443, 3389};
  d.WANExposure->Vulns = {"CVE-2023-0001", "CVE-2023-0002"};
  d.AD = ADInfo{};
  d.WiFiScan = WiFiScan{};
  for (int i = 0; i < 40; ++i) {
    WiFiAP ap;
    ap.SSID = strf("Rede %d", i % 12);
    ap.BSSID = strf("aa:bb:cc:dd:ee:%02x", i);
    ap.SignalPct = 20 + i;
    ap.Channel = i % 2 ? 36 : 6;
    d.WiFiScan->APs.push_back(ap);
  }
  d.TLSAudit = TLSAuditResult{};
  d.TLSAudit->CipherSuites.resize(22);
  d.TLSAudit->Chain.resize(2);
  d.TLSAudit->Vulnerabilities.resize(4);
  d.PortCheck = PortCheckResult{};
  d.PortCheck->Results.resize(12);
  d.MailProbe = MailProbeBundle{};
  d.MailProbe->Probes.resize(4);
  d.IPv6 = IPv6Result{};
  d.IPv6->Targets.resize(3);
  d.NTPDrift = NTPDriftResult{};
  d.NTPDrift->Servers.resize(3);
  d.NATSTUN = NATTypeResult{};
  d.HostReach = HostReachResult{};
  d.MSPHealth = MSPHealth{};
  return d;
}

void BM_Build(benchmark::State& state) {
  DiagData base = populated();
  size_t bytes = 0;
  for (auto _ : state) {
    DiagData d = base;
    std::string text = Build(d);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Build)->Unit(benchmark::kMicrosecond);

void BM_JSON(benchmark::State& state) {
  DiagData d = populated();
  Build(d);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string j = toJSON(d, 2);
    bytes = j.size();
    benchmark::DoNotOptimize(j);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JSON)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
