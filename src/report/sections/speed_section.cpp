// "VELOCIDADE": link throughput and region latency.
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
  if (s->RegionLatency.empty()) return;
  f.writeSub("Latência multi-região");
  for (const auto& r : s->RegionLatency) f.writeField(r.Region, r.OK ? strf("%.0f ms", r.RTTMs) : "FALHA");
}

}  // namespace corvane
