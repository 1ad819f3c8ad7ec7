#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writePortCheckSection(formatter& f, const std::optional<PortCheckResult>& p) {
  if (!p || p->Host.empty()) return;
  f.writeSection("PORTAS TCP — " + p->Host);
  if (!p->Error.empty()) {
    f.writeLine("  [erro] " + p->Error);
    return;
  }
  if (!p->Resolved.empty() && p->Resolved != p->Host) f.writeField("Resolvido para", p->Resolved);
  int open = 0;
  for (const auto& r : p->Results) open += r.Open ? 1 : 0;
  f.writeField("Portas testadas", std::to_string(p->Results.size()));
  f.writeField("Abertas", std::to_string(open));
  f.writeField("Duração total", strf("%d ms", p->DurationMs));
  f.writeSub("Resultado por porta");
  for (const auto& r : p->Results) {
    std::string err = r.Error.size() > 40 ? cutBytes(r.Error, 37) + "..." : r.Error;
    f.writeLine(std::string("    ") + (r.Open ? "✓" : "✗") + " " + strf("%-5d", r.Port) + " " +
                padRight(r.Service, 20) + " " + padRight(r.Open ? "aberta" : "fechada", 8) + " " +
                strf("%4d ms ", r.RTTms) + err);
  }
}

void writeHostReachSection(formatter& f, const std::optional<HostReachResult>& h) {
  if (!h || h->Target.empty()) return;
  f.writeSection("ALCANCE DE HOST/IP (via VPN)");
  f.writeLine("  " + h->Summary);
  f.writeLine("");
  f.writeField("Alvo", h->Host);
  if (!h->ResolvedIP.empty() && h->ResolvedIP != h->Host) f.writeField("IP resolvido", h->ResolvedIP);
  if (!h->DNSError.empty()) f.writeField("Erro DNS", h->DNSError);
  f.writeField("Host vivo (probe)", h->PingOK ? strf("respondeu (~%dms)", h->PingRTTms) : "sem resposta");
  if (h->PortResults.empty()) return;
  f.writeSub("Portas testadas");
  for (const auto& r : h->PortResults)
    f.writeField(strf("  %s/%d", r.Service.c_str(), r.Port),
                 r.Open ? strf("ABERTA (%dms)", r.RTTms) : "fechada/sem resposta");
}

}  // namespace corvane
