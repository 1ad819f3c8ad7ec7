#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeMailProbeSection(formatter& f, const std::optional<MailProbeBundle>& m) {
  if (!m || m->Probes.empty()) return;
  f.writeSection("SONDAS EMAIL M365 (SMTP / IMAP / POP3)");
  f.writeField("Duração total", strf("%lld ms", m->DurationMs));
  for (const auto& p : m->Probes) {
    f.writeSub(strf("%s — %s:%d", p.Protocol.c_str(), p.Host.c_str(), p.Port));
    if (!p.Reachable) {
      f.writeLine("    ✗ Inalcançável: " + p.Error);
      continue;
    }
    f.writeField("Reachable", "sim");
    if (!p.Banner.empty()) f.writeField("Banner", p.Banner);
    if (p.ImplicitTLS) {
      f.writeField("TLS modo", "implícito (porta TLS direto)");
    } else {
      f.writeField("STARTTLS suportado", p.STARTTLS ? "sim" : "não");
    }
    f.writeField("TLS handshake", p.TLSHandshake ? "sim" : "não");
    if (!p.TLSVersion.empty()) f.writeField("TLS versão", p.TLSVersion);
    if (!p.CertSubject.empty()) {
      f.writeField("Cert subject", p.CertSubject);
      f.writeField("Cert issuer", p.CertIssuer);
      f.writeField("Cert expira", strf("%s (%d dias)", p.CertExpiry.c_str(), p.DaysToExpiry));
    }
    f.writeField("Duração", strf("%lld ms", p.DurationMs));
    // A server that answered but whose certificate was refused.
    if (!p.Error.empty()) f.writeField("Erro", p.Error);
  }
}

}  // namespace corvane
