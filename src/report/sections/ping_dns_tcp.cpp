#include "base/text.h"
#include "report/sections.h"

namespace corvane {

namespace {
const std::string kSeparator = "  " + std::string(70, '-');

// After the last address column: why every attempt failed, when known.
std::string whyText(const DnsResult& d) {
  std::string why = dnsFailureText(d);
  return why.empty() ? "" : " (" + why + ")";
}
// What stood in for ping where it could not run, target by target, under
// ping's own words (the first target's; they are the machine's, alike for all).
void writeWithoutPing(formatter& f, const std::vector<PingResult>& pings) {
  bool header = false;
  for (const auto& p : pings) {
    if (p.PingError.empty()) continue;
    if (!header) {
      f.writeLine("  Ping não pôde rodar nesta máquina (" + p.PingError + "); medido de outra forma:");
      header = true;
    }
    std::string how;
    if (p.Method == "icmp") how = "socket ICMP sem privilégio";
    else if (p.Method == "tcp") how = "conexão TCP (portas 443, 53, 80 sem resposta)";
    else if (startsWith(p.Method, "tcp/")) how = "conexão TCP à porta " + p.Method.substr(4) + " (recusa conta como resposta)";
    else how = "não medido: " + dash(p.Error);
    f.writeLine("    " + p.Label + " (" + p.Target + "): " + how);
  }
}

}  // namespace

void writePingSection(formatter& f, const std::vector<PingResult>& pings) {
  f.writeSection("LATÊNCIA (PING)");
  if (pings.empty()) {
    f.writeLine("  [nenhum resultado de ping]");
    return;
  }
  f.writeLine("  " + padRight("Destino", 28) + " " + padLeft("Perda", 6) + " " + padLeft("Mín ms", 7) + " " +
              padLeft("Méd ms", 7) + " " + padLeft("Máx ms", 7) + " " + padLeft("Jitter", 8) + " " +
              padLeft("Status", 8));
  f.writeLine(kSeparator);
  for (const auto& p : pings) {
    std::string target = cutBytes(p.Label + " (" + p.Target + ")", 28);
    std::string loss = p.Error.empty() ? strf("%.0f%%", p.LossPct) : "-";
    f.writeLine("  " + padRight(target, 28) + " " + padLeft(loss, 6) +
                strf(" %7.1f %7.1f %7.1f %7.1f ms ", p.MinMs, p.AvgMs, p.MaxMs, p.JitterMs) + pingStatus(p));
  }
  writeWithoutPing(f, pings);
}

void writeDNSSection(formatter& f, const std::vector<DnsResult>& dns) {
  f.writeSection("DNS");
  if (dns.empty()) {
    f.writeLine("  [nenhum resultado DNS]");
    return;
  }
  f.writeLine("  " + padRight("Domínio", 36) + " " + padLeft("Mín ms", 7) + " " + padLeft("Méd ms", 7) + " " +
              padLeft("Máx ms", 7) + " " + padLeft("Falhas", 6) + " " + "Último IP");
  f.writeLine(kSeparator);
  for (const auto& d : dns) {
    f.writeLine("  " + padRight(d.Domain, 36) + strf(" %7.1f %7.1f %7.1f ", d.MinMs, d.AvgMs, d.MaxMs) +
                padLeft(strf("%d/%d", d.Fails, d.Attempts), 6) + " " + dash(d.LastIP) + whyText(d));
  }
}

void writeTCPSection(formatter& f, const std::vector<TcpResult>& tcp) {
  f.writeSection("CONECTIVIDADE TCP");
  if (tcp.empty()) {
    f.writeLine("  [nenhum resultado TCP]");
    return;
  }
  f.writeLine("  " + padRight("Destino", 38) + " " + padLeft("Porta", 6) + " " + padLeft("Latência", 9) + " " +
              "Status");
  f.writeLine(kSeparator);
  for (const auto& t : tcp) {
    std::string dest = cutBytes(strf("%s:%d (%s)", t.Host.c_str(), t.Port, t.Label.c_str()), 38);
    std::string latency = t.Success ? strf("%.0f ms", t.LatencyMs) : "-";
    f.writeLine("  " + padRight(dest, 38) + strf(" %6d ", t.Port) + padLeft(latency, 9) + " " +
                tcpStatusText(t));
  }
}

}  // namespace corvane
