// "VELOCIDADE": link throughput and region latency.
#include <algorithm>

#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeSpeedSection(formatter& f, const std::optional<SpeedResult>& s) {
  f.writeSection("VELOCIDADE");
  if (!s) {
    f.writeLine("  [teste de velocidade não executado]");
    return;
  }
  if (!s->Error.empty()) {
    f.writeLine("  Erro: " + s->Error);
    return;
  }
  f.writeField("Fonte", s->Source);
  f.writeField("Download", strf("%.2f Mbps", s->DownloadMbps));
  if (s->UploadMbps > 0) f.writeField("Upload", strf("%.2f Mbps", s->UploadMbps));
  if (s->PingMs > 0) f.writeField("Ping (Ookla)", strf("%.1f ms", s->PingMs));
  f.writeField("ISP", dash(s->ISP));
  f.writeField("Servidor", dash(s->ServerName));
  if (!s->ResultURL.empty()) f.writeField("Resultado completo", s->ResultURL);
  if (!s->RegionLatency.empty()) {
    f.writeSub("Latência multi-região");
    for (const auto& r : s->RegionLatency) f.writeField(r.Region, r.OK ? strf("%.0f ms", r.RTTMs) : "FALHA");
  }
  // How the timed method measured, and what the line does under load.
  if (s->Streams <= 0) return;
  f.writeSub("Medição e latência sob carga");
  f.writeField("Método", strf("%d conexões paralelas, taxa em regime (rampa descartada)", s->Streams));
  std::string moved = strf("%.1f MB baixados", static_cast<double>(s->DownloadBytes) / 1e6);
  if (s->UploadBytes > 0) moved += strf(", %.1f MB enviados", static_cast<double>(s->UploadBytes) / 1e6);
  f.writeField("Dados medidos", moved);
  if (s->IdleLatencyMs > 0) f.writeField("Latência ociosa", strf("%.0f ms", s->IdleLatencyMs));
  if (s->LoadedLatencyMs > 0)
    f.writeField("Latência com carga",
                 strf("%.0f ms (+%.0f ms)", s->LoadedLatencyMs, std::max(0.0, s->LoadedLatencyMs - s->IdleLatencyMs)));
  if (!s->BufferbloatGrade.empty()) f.writeField("Bufferbloat", "nota " + s->BufferbloatGrade);
}

}  // namespace corvane
