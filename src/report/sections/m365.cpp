// "STATUS DO MICROSOFT 365": health pages and status-feed issues.
#include "base/text.h"
#include "report/sections.h"

namespace corvane {

namespace {
std::string upperASCII(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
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
    for (const auto& i : m->Issues) f.writeLine("  [" + upperASCII(i.Status) + "] " + i.Service + " — " + i.Title);
  } else {
    f.writeField("Status global", "OK — endpoints respondem normalmente");
  }
  if (!m->Source.empty()) f.writeField("Fonte", m->Source);
  if (!m->Note.empty()) f.writeLine("  " + m->Note);
}

}  // namespace corvane
