#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeTracerouteSection(formatter& f, const std::vector<TracerouteResult>& traces) {
  f.writeSection("TRACEROUTE");
  if (traces.empty()) {
    f.writeLine("  [nenhum resultado de traceroute]");
    return;
  }
  for (const auto& t : traces) {
    f.writeSub("Destino: " + t.Target);
    if (!t.Error.empty()) {
      f.writeLine("  Erro: " + t.Error);
      continue;
    }
    if (t.Hops.empty()) {
      f.writeLine("  Nenhum salto capturado.");
      continue;
    }
    f.writeLine("  " + padRight("Hop", 4) + " " + padRight("IP", 20) + " " + padRight("Avg", 7) + " " +
                padRight("Min", 7) + " " + padRight("Jitter", 7) + " " + padRight("Loss", 7));
    f.writeLine("  " + std::string(60, '-'));
    for (const auto& h : t.Hops) {
      std::string ips = h.IPs.empty() ? "*" : join(h.IPs, ", ");
      if (ips.size() > 20) ips = cutBytes(ips, 17) + "...";
      bool timed = h.AvgMs > 0;
      std::string avg = timed ? strf("%.0fms", h.AvgMs) : "-";
      std::string mn = timed ? strf("%.0fms", h.MinMs) : "-";
      std::string jit = timed ? strf("%.0fms", h.JitterMs) : "-";
      f.writeLine("  " + padRight(strf("%d", h.Hop), 4) + " " + padRight(ips, 20) + " " + padRight(avg, 7) + " " +
                  padRight(mn, 7) + " " + padRight(jit, 7) + " " + padRight(strf("%.0f%%", h.LossPct), 7));
    }
  }
}

}  // namespace corvane
