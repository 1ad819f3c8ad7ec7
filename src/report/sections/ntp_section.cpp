#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeNTPDriftSection(formatter& f, const std::optional<NTPDriftResult>& r) {
  if (!r) return;
  f.writeSection("NTP DRIFT (sincronização de relógio)");
  f.writeField("Algum servidor alcançável", r->AnyReachable ? "sim" : "não");
  f.writeField("Offset máximo absoluto", strf("%.3fs", r->MaxAbsOffsetSec));
  if (r->MaxAbsOffsetSec > 5)
    f.writeLine("  ⚠️  Offset > 5s pode causar falha silenciosa em Kerberos (auth M365 híbrido).");
  if (r->MaxAbsOffsetSec > 60)
    f.writeLine("  🔴 Offset > 60s certamente quebra autenticação. Verificar relógio do cliente.");
  f.writeField("Duração", strf("%lld ms", r->DurationMs));
  if (r->Servers.empty()) return;
  f.writeSub("Por servidor");
  for (const auto& s : r->Servers) {
    if (s.Reachable) {
      f.writeLine("    ✓ " + padRight(s.Server, 22) + " offset " + FormatOffset(s.OffsetSec) +
                  strf("  RTT %lldms  stratum %d", s.RTTms, s.Stratum));
    } else {
      f.writeLine("    ✗ " + padRight(s.Server, 22) + " " + s.Error);
    }
  }
}

}  // namespace corvane
