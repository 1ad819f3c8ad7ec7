// "STATUS DO MICROSOFT 365": health pages and status-feed issues.
#include "base/text.h"
#include "base/utf8.h"
#include "report/sections.h"

namespace corvane {

namespace {
// Feed statuses may come localised ("degradação"): accented Latin letters are
// upper-cased too, not only ASCII. Invalid bytes pass through unchanged.
std::string upperText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    auto [cp, len] = utf8::decode(s);
    if (cp == utf8::kInvalid) {
      out += s[0];
    } else {
      if (cp >= 'a' && cp <= 'z') cp -= 0x20;
      else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 0x20;
      else if (cp == 0xFF) cp = 0x178;
      else if (cp == 0xB5) cp = 0x39C;
      utf8::append(out, cp);
    }
    s.remove_prefix(len);
  }
  return out;
}
}  // namespace

void writeM365HealthSection(formatter& f, const std::optional<M365HealthInfo>& m) {
  if (!m || !m->Probed) return;
  f.writeSection("STATUS DO MICROSOFT 365");
  if (m->IssuesActive > 0) {
    std::string status = strf("%d incidente(s) detectado(s)", m->IssuesActive);
    if (m->GlobalIncident) status += " — INCIDENTE GLOBAL";
    f.writeField("Status global", status);
    if (!m->Services.empty()) f.writeField("Serviços afetados", join(m->Services, ", "));
    for (const auto& i : m->Issues) f.writeLine("  [" + upperText(i.Status) + "] " + i.Service + " — " + i.Title);
  } else if (m->Unanswered.empty()) {
    f.writeField("Status global", "OK — endpoints respondem normalmente");
  } else {
    f.writeField("Status global", "sem incidentes nas páginas que responderam");
  }
  for (const auto& svc : m->Unanswered) f.writeLine("  [SEM RESPOSTA] " + svc + " — página de saúde não respondeu");
  if (!m->Source.empty()) f.writeField("Fonte", m->Source);
  if (!m->Note.empty()) f.writeLine("  " + m->Note);
}

}  // namespace corvane
