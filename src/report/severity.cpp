// The 0-100 severity score: five areas, each starting at its maximum and
// raised back to 0 once, at its end, when deductions overshoot.
#include "base/text.h"
#include "report/analysis.h"
#include "report/sections.h"

namespace corvane {

namespace {
int floorZero(int v) { return v < 0 ? 0 : v; }

// Where the only way out is the office's proxy, or only web ports lead out,
// direct pings, the closed ports and the relays fail by policy: they cost
// nothing, the web is what was measured to work.
bool byPolicy(const DiagData& d) { return d.QuickLook && restrictedByPolicy(*d.QuickLook); }
bool portByPolicy(const DiagData& d, int port) { return d.QuickLook && policyBlocksPort(*d.QuickLook, port); }
}  // namespace

int scoreNetwork(const DiagData& d) {
  int s = 30;
  for (const auto& p : d.Pings) {
    if (byPolicy(d) && (!d.Net || p.Target != d.Net->DefaultGateway)) continue;
    if (p.LossPct > 5) s -= 8;
    else if (p.LossPct > 0) s -= 3;
    if (p.AvgMs > 300) s -= 5;
    else if (p.AvgMs > 150) s -= 2;
    if (p.JitterMs > 100) s -= 3;
  }
  for (const auto& r : d.DNS) {
    if (r.Fails == r.Attempts) s -= 8;
    else if (r.Fails > 0) s -= 3;
    if (r.AvgMs > 200) s -= 2;
  }
  if (d.Connectivity) {
    const auto& c = *d.Connectivity;
    if (c.CaptivePortal && c.CaptivePortal->Detected) s -= 5;
    if (c.DNSHijack && dnsTampered(*c.DNSHijack)) s -= 5;
  }
  if (d.WiFiScan && d.WiFiScan->Available && d.WiFiScan->Connected) {
    const auto& w = *d.WiFiScan;
    if (w.StickyClient) s -= 6;
    if (w.BandImbalance) s -= 2;
    if (w.CurrentSignal >= 1 && w.CurrentSignal <= 29) s -= 5;
  }
  return floorZero(s);
}

namespace {
int scoreM365(const DiagData& d) {
  int s = 25;
  for (const auto& t : d.TCP)
    if (!t.Success && !portByPolicy(d, t.Port)) s -= 4;
  if (d.M365Health && d.M365Health->Probed) {
    if (d.M365Health->GlobalIncident) s -= 8;
    else if (d.M365Health->IssuesActive > 0) s -= 3 * d.M365Health->IssuesActive;
  }
  if (d.TeamsVoIP && !d.TeamsVoIP->STUNReachable && !byPolicy(d)) s -= 8;
  return floorZero(s);
}

int scoreAgents(const DiagData& d) {
  if (!d.Agents || d.Agents->Agents.empty()) return 10;
  int stopped = 0;
  for (const auto& a : d.Agents->Agents)
    if (a.Installed && !a.Running) ++stopped;
  return floorZero(10 - 2 * stopped);
}
}  // namespace

// The antivirus costs nothing here: on Linux the security collector only
// ever reports the "nenhum detectado" marker or a running product, and a
// missing antivirus is the normal state of these workstations.
int scoreSecurity(const DiagData& d) {
  int s = 20;
  if (d.Sec) {
    const auto& sec = *d.Sec;
    // An unknown state (no right to read the rules) earns no points and
    // costs none of an "OFF": half of each profile's two.
    for (const std::string* state : {&sec.FirewallDomain, &sec.FirewallPrivate, &sec.FirewallPublic}) {
      if (*state == "OFF") s -= 2;
      else if (*state == "desconhecido") s -= 1;
    }
    for (const auto& disk : sec.DiskHealth)
      if (!disk.Status.empty() && disk.Status != "OK") s -= 4;
  }
  if (d.Connectivity && d.Connectivity->HostsMods.size() > 5) s -= 2;
  return floorZero(s);
}

int scorePerformance(const DiagData& d) {
  int s = 15;
  if (d.Perf) {
    const auto& p = *d.Perf;
    if (p.CPULoadPct > 90) s = 11;
    else if (p.CPULoadPct > 70) s = 13;
    if (p.MemUsedPct > 95) s -= 4;
    else if (p.MemUsedPct > 80) s -= 2;
    for (const auto& disk : p.Disks) {
      if (disk.UsedPct > 95) s -= 3;
      else if (disk.UsedPct > 85) s -= 1;
    }
    if (p.CritEventCount > 100) s -= 2;
  }
  if (d.TCPHealth && d.TCPHealth->SegmentsSent > 0) {
    const double loss = tcpPathLossPct(*d.TCPHealth);
    if (loss > 5) s -= 3;
    else if (loss > 2) s -= 1;
  }
  return floorZero(s);
}

std::string severityLabel(int total) {
  if (total >= 90) return "OK";
  if (total >= 70) return "AVISO";
  if (total >= 40) return "ALERTA";
  return "CRITICO";
}

SeverityScore ComputeSeverity(const DiagData& d) {
  SeverityScore s;
  s.Network = scoreNetwork(d);
  s.M365 = scoreM365(d);
  s.Security = scoreSecurity(d);
  s.Performance = scorePerformance(d);
  s.Agents = scoreAgents(d);
  s.Total = s.Network + s.M365 + s.Security + s.Performance + s.Agents;
  s.Label = severityLabel(s.Total);
  return s;
}

void writeSeveritySection(formatter& f, const std::optional<SeverityScore>& score) {
  if (!score) return;
  const SeverityScore& s = *score;
  f.writeSection("SEVERITY SCORE");
  f.writeField("Score consolidado", strf("%d/100  [%s]", s.Total, s.Label.c_str()));
  f.writeLine("");
  f.writeLine("  Categoria              Pontuação    Máximo");
  f.writeLine("  " + std::string(50, '-'));
  auto row = [&](std::string_view name, int points, std::string_view max) {
    f.writeLine("  " + padRight(name, 22) + " " + padRight(std::to_string(points), 12) + " " + std::string(max));
  };
  row("Rede", s.Network, "/30");
  row("Microsoft 365 + Teams", s.M365, "/25");
  row("Segurança", s.Security, "/20");
  row("Performance Local", s.Performance, "/15");
  row("Agentes RMM", s.Agents, "/10");
  if (!s.Findings.empty()) {
    f.writeLine("");
    f.writeSub("Findings consolidados");
    for (const auto& line : s.Findings) f.writeLine("  - " + line);
  }
}

}  // namespace corvane
