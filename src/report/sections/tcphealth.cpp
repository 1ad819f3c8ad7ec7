#include <algorithm>
#include <ctime>

#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeTCPHealthSection(formatter& f, const std::optional<TCPHealth>& t, const std::optional<NetInfo>& net) {
  bool hasVPN = net && (!net->VPNs.empty() || !net->VPNDetected.empty());
  if (!t && !hasVPN) return;
  f.writeSection("SAUDE TCP / VPN");

  if (net && !net->VPNs.empty()) {
    size_t count = net->VPNs.size();
    f.writeSub(count == 1 ? std::string("VPN/túnel ativo") : strf("%zu VPNs/túneis ativos simultâneos", count));
    for (size_t i = 0; i < count; ++i) {
      const VPNInfo& v = net->VPNs[i];
      std::string label = count > 1 ? strf("[%zu] Produto", i + 1) : std::string("Produto");
      f.writeField(label, v.Product.empty() ? std::string("Túnel não identificado") : v.Product);
      if (!v.Interface.empty()) f.writeField("  Interface", v.Interface);
      if (!v.Type.empty()) f.writeField("  Tipo", v.Type);
      if (!v.AssignedIP.empty()) f.writeField("  IP atribuído", v.AssignedIP);
      // Only the tunnel's own servers, where the system keeps them per link.
      f.writeField("  DNS do túnel", v.DNS.empty() ? std::string("-") : join(v.DNS, ", "));
      if (!v.Confidence.empty()) f.writeField("  Confiança da detecção", v.Confidence);
      if (!v.Evidence.empty()) f.writeField("  Evidência", join(v.Evidence, "; "));
    }
  }

  if (!t) return;
  f.writeSub("Estatísticas TCP do kernel");
  // The mark judges the path: data retransmitted on the way out, or gaps
  // in what arrived. SYN retries to silent hosts are a firewall's doing.
  const double loss = tcpPathLossPct(*t);
  const char* mark = loss > 5 ? "  [CRITICO]" : loss > 2 ? "  [AVISO]" : "  [OK]";
  if (t->SegmentsSent > 0) {
    f.writeField("Segmentos enviados", strf("%lld", t->SegmentsSent));
    f.writeField("Retransmitidos", strf("%lld", t->SegmentsRetrans));
    f.writeField("Taxa de retransmissão", strf("%.2f%%", t->RetransRatePct) + mark);
  }
  if (t->ConnectionsActive > 0) f.writeField("Conexões abertas (acumulado)", strf("%lld", t->ConnectionsActive));
  if (!t->Note.empty()) f.writeLine("  " + t->Note);
  if (!t->Note.empty() || (t->SegmentsSent <= 0 && t->SegmentsReceived <= 0)) return;
  if (t->SynRetrans > 0)
    f.writeField("SYN retransmitidos", strf("%lld", t->SynRetrans) + " (conexões a hosts que não responderam)");
  if (t->SegmentsSent > 0) f.writeField("Retransmissão de dados", strf("%.2f%%", tcpDataRetransPct(*t)));
  if (t->SegmentsReceived > 0)
    f.writeField("Recebidos fora de ordem",
                 strf("%.2f%% de %lld segmentos", t->OutOfOrderPct, t->SegmentsReceived));
  f.writeField("Janela medida", t->WindowSec > 0 ? strf("durante o diagnóstico (%.0f s)", t->WindowSec)
                                                  : std::string("desde o boot (acumulado)"));
}

namespace {
std::string clockText(Time t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}
}  // namespace

void writeReplaySection(formatter& f, const std::optional<ReplayInfo>& r) {
  if (!r || r->Samples.size() < 2) return;
  f.writeSection(strf("REPLAY — %d AMOSTRAS ESPACADAS DE %ds", r->Iterations, r->IntervalSec));
  // The loss column follows the others: a round whose replies came back
  // fast but few must not read as a healthy one.
  f.writeLine("  Indice | Timestamp           | Latencia média | URL Test | Perda");
  f.writeLine("  " + std::string(60, '-'));
  for (const auto& s : r->Samples) {
    double sum = 0;
    int n = 0;
    long long sent = 0, lost = 0;
    for (const auto& p : s.PingResults) {
      if (p.AvgMs > 0) {
        sum += p.AvgMs;
        ++n;
      }
      if (p.Error.empty() && p.Sent > 0) {
        sent += p.Sent;
        lost += std::max(0, p.Sent - p.Recv);
      }
    }
    std::string latency = "-";
    if (n > 0) latency = sum / n < 0.5 ? "<1 ms" : strf("%.0f ms", sum / n);
    std::string url = "n/a";
    if (s.URLTest) url = s.URLTest->Reachable ? strf("OK %lldms", s.URLTest->HTTPLatencyMs) : "FALHA";
    std::string loss = sent > 0 ? strf("%.0f%%", static_cast<double>(lost) / static_cast<double>(sent) * 100) : "-";
    f.writeLine("  " + padRight(strf("%d", s.Index), 6) + " | " + clockText(s.Timestamp) + " | " +
                padRight(latency, 14) + " | " + padRight(url, 8) + " | " + loss);
  }
}

}  // namespace corvane
