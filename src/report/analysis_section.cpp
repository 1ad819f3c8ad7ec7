// "ANALISE PRELIMINAR": flat alert lines by fixed thresholds of their own,
// then a short summary. Independent of the findings and of the score.
#include "base/text.h"
#include "report/sections.h"

namespace corvane {

namespace {

struct AnalysisAlerts {
  std::vector<std::string> lines;
  std::vector<bool> folded;  // per line: a consequence of the quick look's root cause
  int blockedTCP = 0;
};

// The root causes under which network symptoms are consequences: a dead
// link, gateway or internet explains every failed ping, lookup and port;
// silent resolvers explain the lookups and what needed them.
bool pathCause(const DiagData& d) { return d.QuickLook && silencesEveryWayOut(*d.QuickLook); }
bool dnsCause(const DiagData& d) { return d.QuickLook && d.QuickLook->Cause == "dns_mudo"; }
// Only the proxy, or only web ports, lead out: direct pings past the
// gateway and the ports the policy closes fail by policy.
bool policyCause(const DiagData& d) { return d.QuickLook && restrictedByPolicy(*d.QuickLook); }
bool portClosedByPolicy(const DiagData& d, int port) { return d.QuickLook && policyBlocksPort(*d.QuickLook, port); }

AnalysisAlerts collectAnalysisAlerts(const DiagData& d) {
  AnalysisAlerts a;
  auto& out = a.lines;
  // Marks the lines pushed since `from` as consequences (or not).
  auto mark = [&](size_t from, bool consequence) {
    a.folded.resize(out.size(), false);
    for (size_t i = from; i < out.size(); ++i) a.folded[i] = consequence;
  };

  // A ping that could not run here is the machine's rule, said once; what
  // stood in for it is judged below like ping.
  for (const auto& p : d.Pings)
    if (!p.PingError.empty()) {
      out.push_back("[INFO] Ping não pôde rodar nesta máquina (" + p.PingError +
                    "): latência medida por socket ICMP ou conexão TCP, ver seção de ping");
      break;
    }
  for (const auto& p : d.Pings) {
    const size_t from = out.size();
    if (!p.Error.empty()) {
      out.push_back(strf("[CRITICO] Ping para %s (%s) falhou: %s", p.Label.c_str(), p.Target.c_str(),
                         p.Error.c_str()));
    } else {
      if (p.LossPct >= 30)
        out.push_back(strf("[CRITICO] Perda de pacotes alta: %.0f%% para %s (%s)", p.LossPct, p.Label.c_str(),
                           p.Target.c_str()));
      else if (p.LossPct >= 10)
        out.push_back(
            strf("[AVISO] Perda de pacotes: %.0f%% para %s (%s)", p.LossPct, p.Label.c_str(), p.Target.c_str()));
      // Latency is only worth a line when loss does not already explain it.
      if (p.AvgMs > 200 && p.LossPct < 10)
        out.push_back(
            strf("[AVISO] Latência elevada: %.0f ms para %s (%s)", p.AvgMs, p.Label.c_str(), p.Target.c_str()));
      if (p.JitterMs > 50)
        out.push_back(strf("[AVISO] Jitter alto: %.0f ms para %s (%s) — pode afetar VoIP/Teams", p.JitterMs,
                           p.Label.c_str(), p.Target.c_str()));
    }
    // A name that did not resolve is the silent resolvers' doing.
    mark(from, pathCause(d) || (dnsCause(d) && startsWith(p.Error, "lookup ")) ||
                   (policyCause(d) && (!d.Net || p.Target != d.Net->DefaultGateway)));
  }

  for (const auto& r : d.DNS) {
    const size_t from = out.size();
    if (dnsNameMissing(r))
      out.push_back("[ALERTA] DNS responde que o nome não existe (NXDOMAIN): " + r.Domain);
    else if (r.Fails == r.Attempts)
      out.push_back("[CRITICO] Falha total na resolução DNS: " + r.Domain);
    else if (r.Fails > 0)
      out.push_back(strf("[AVISO] Falhas parciais de DNS (%d/%d): %s", r.Fails, r.Attempts, r.Domain.c_str()));
    if (r.AvgMs > 500) out.push_back(strf("[AVISO] DNS lento: %.0f ms (média) para %s", r.AvgMs, r.Domain.c_str()));
    mark(from, (pathCause(d) || dnsCause(d)) && !dnsNameMissing(r));
  }

  if (d.Speed && d.Speed->Error.empty()) {
    const auto& s = *d.Speed;
    if (s.DownloadMbps < 5)
      out.push_back(strf("[CRITICO] Download muito baixo: %.2f Mbps (mínimo recomendado: 5 Mbps)", s.DownloadMbps));
    else if (s.DownloadMbps < 25)
      out.push_back(strf("[AVISO] Download abaixo do recomendado para M365: %.2f Mbps", s.DownloadMbps));
    if (s.UploadMbps > 0 && s.UploadMbps < 2)
      out.push_back(strf("[AVISO] Upload baixo: %.2f Mbps — pode afetar Teams/OneDrive", s.UploadMbps));
  }

  for (const auto& t : d.TCP) {
    if (t.Success) continue;
    ++a.blockedTCP;
    const size_t from = out.size();
    if (tcpPortFailed(t))
      out.push_back(strf("[CRITICO] Porta TCP bloqueada: %s:%d (%s)", t.Host.c_str(), t.Port, t.Label.c_str()));
    else
      out.push_back(strf("[AVISO] Porta TCP não testada: %s:%d (%s) — %s", t.Host.c_str(), t.Port, t.Label.c_str(),
                         toLower(tcpStatusText(t)).c_str()));
    // A port never tried for want of its name is the resolvers' doing.
    mark(from, pathCause(d) || portClosedByPolicy(d, t.Port) || (dnsCause(d) && !tcpPortFailed(t)));
  }

  if (d.WiFiScan && d.WiFiScan->Available && d.WiFiScan->Connected)
    for (const auto& issue : d.WiFiScan->Issues) out.push_back(issue);

  if (d.Perf) {
    const auto& p = *d.Perf;
    for (const auto& disk : p.Disks) {
      if (disk.UsedPct >= 90)
        out.push_back(strf("[CRITICO] Disco %s quase cheio: %.1f%% utilizado (%.1f GB livres)", disk.Drive.c_str(),
                           disk.UsedPct, disk.FreeGB));
      else if (disk.UsedPct >= 80)
        out.push_back(strf("[AVISO] Disco %s com espaço reduzido: %.1f%% utilizado", disk.Drive.c_str(), disk.UsedPct));
    }
    if (p.CPULoadPct >= 90)
      out.push_back(strf("[CRITICO] CPU sobrecarregada: %.1f%% — sistema pode estar lento", p.CPULoadPct));
    else if (p.CPULoadPct >= 75)
      out.push_back(strf("[AVISO] Carga de CPU elevada: %.1f%%", p.CPULoadPct));
    if (p.MemUsedPct >= 90)
      out.push_back(strf("[CRITICO] Memória quase esgotada: %.1f%% utilizada (%.1f GB livres)", p.MemUsedPct,
                         p.MemFreeGB));
    else if (p.MemUsedPct >= 80)
      out.push_back(strf("[AVISO] Uso de memória alto: %.1f%%", p.MemUsedPct));
    if (p.CritEventCount > 50)
      out.push_back(strf(
          "[AVISO] %d eventos críticos/erro no log System nas últimas 24h — verificar o journal (journalctl -p err -b)",
          p.CritEventCount));
  }

  if (d.Sec) {
    const auto& s = *d.Sec;
    if (s.AntivirusName == "nenhum detectado") out.push_back("[CRITICO] Nenhum antivírus detectado no sistema");
    std::vector<std::string> off;
    if (s.FirewallDomain == "OFF") off.push_back("Domínio");
    if (s.FirewallPrivate == "OFF") off.push_back("Privado");
    if (s.FirewallPublic == "OFF") off.push_back("Público");
    if (!off.empty()) out.push_back("[CRITICO] Firewall desativado no(s) perfil(is): " + join(off, ", "));
    for (const auto& disk : s.DiskHealth)
      if (!disk.Status.empty() && disk.Status != "OK")
        out.push_back("[CRITICO] Disco " + disk.Model + " com status SMART: " + disk.Status +
                      " — risco de falha iminente");
  }

  if (d.Agents)
    for (const auto& ag : d.Agents->Agents)
      if (ag.Installed && !ag.Running)
        out.push_back("[CRITICO] " + ag.Name + " instalado mas NÃO está em execução (serviço: " + ag.Service +
                      ", estado: " + ag.State + ")");

  a.folded.resize(out.size(), false);
  return a;
}

// The severity tag of an alert line ("[CRITICO] ") taken off, for a line
// shown under its cause.
std::string untagged(const std::string& line) {
  if (line.empty() || line[0] != '[') return line;
  size_t close = line.find("] ");
  return close == std::string::npos ? line : line.substr(close + 2);
}

}  // namespace

void writeAnalysis(formatter& f, const DiagData& d) {
  AnalysisAlerts a = collectAnalysisAlerts(d);
  // With a root cause, its consequences are listed once, under it, and are
  // not counted as alerts of their own.
  std::vector<std::string> consequences, standing;
  for (size_t i = 0; i < a.lines.size(); ++i) (a.folded[i] ? consequences : standing).push_back(a.lines[i]);
  if (!consequences.empty()) {
    // A way out restricted to the proxy or to web ports is the office's
    // policy, not a fault.
    const char* tag = policyCause(d) ? "[AVISO] " : "[CRITICO] ";
    standing.insert(standing.begin(), std::string(tag) + "Causa provável: " +
                                          std::string(quickLookCauseText(d.QuickLook->Cause)) + strf(
                                              " — %d alerta(s) abaixo são consequência dela",
                                              static_cast<int>(consequences.size())));
  }
  a.lines = standing;
  f.writeSection("ANALISE PRELIMINAR");
  if (!a.lines.empty()) {
    f.writeLine("");
    f.writeLine(strf("  %d alerta(s) identificado(s):", static_cast<int>(a.lines.size())));
    f.writeLine("");
    for (size_t i = 0; i < a.lines.size(); ++i) {
      f.writeLine("  " + a.lines[i]);
      if (i == 0 && !consequences.empty())
        for (const auto& c : consequences) f.writeLine("      ↳ " + untagged(c));
    }
  } else {
    f.writeLine("");
    f.writeLine("  Nenhum problema detectado automaticamente.");
    f.writeLine("  Todos os indicadores dentro dos limites normais.");
  }
  f.writeLine("");
  f.writeLine("  Resumo:");

  // Lines tagged "[ALERTA]" (some Wi-Fi survey issues) are listed above but
  // belong to none of the three counts.
  int critical = 0, warnings = 0, info = 0;
  for (const auto& line : a.lines) {
    if (startsWith(line, "[CRITICO]")) ++critical;
    else if (startsWith(line, "[AVISO]")) ++warnings;
    else if (startsWith(line, "[INFO]")) ++info;
  }
  int pingOK = 0;
  for (const auto& p : d.Pings)
    if (p.Error.empty() && p.LossPct < 10) ++pingOK;
  const int nTCP = static_cast<int>(d.TCP.size());
  f.writeLine(strf("  • Ping: %d/%d destinos responderam normalmente", pingOK, static_cast<int>(d.Pings.size())));
  f.writeLine(strf("  • TCP:  %d/%d portas acessíveis", nTCP - a.blockedTCP, nTCP));
  f.writeLine(strf("  • Críticos: %d | Avisos: %d | Informativos: %d", critical, warnings, info));
  // A failed upload leaves no figure (the speed section has no Upload line,
  // the metrics no series): it is not summarised as a measured 0.0.
  if (d.Speed && d.Speed->Error.empty()) {
    if (d.Speed->UploadMbps > 0)
      f.writeLine(strf("  • Velocidade: %.1f Mbps down / %.1f Mbps up", roundTo(d.Speed->DownloadMbps, 1),
                       roundTo(d.Speed->UploadMbps, 1)));
    else
      f.writeLine(strf("  • Velocidade: %.1f Mbps down / upload não medido", roundTo(d.Speed->DownloadMbps, 1)));
  }
}

}  // namespace corvane
