#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeTLSAuditSection(formatter& f, const std::optional<TLSAuditResult>& t) {
  if (!t || t->Host.empty()) return;
  const TLSAuditResult& r = *t;
  f.writeSection("AUDITORIA TLS/SSL — " + r.Host);
  // A port that answered TCP but no TLS has nothing to show but why.
  if (!r.Reachable || !r.Error.empty()) {
    f.writeLine("  [erro] " + r.Error);
    return;
  }
  f.writeField("Porta", strf("%d", r.Port));
  f.writeField("Grade", r.OverallGrade);
  f.writeField("Duração", strf("%lld ms", r.DurationMs));

  std::vector<std::string> versions;
  if (r.ProtoSupport.TLS10) versions.push_back("TLS 1.0 (BEAST)");
  if (r.ProtoSupport.TLS11) versions.push_back("TLS 1.1 (obsoleto)");
  if (r.ProtoSupport.TLS12) versions.push_back("TLS 1.2");
  if (r.ProtoSupport.TLS13) versions.push_back("TLS 1.3");
  f.writeField("Versões aceitas", versions.empty() ? "—" : join(versions, ", "));

  const CertInfo& c = r.Cert;
  if (!c.Subject.empty()) {
    f.writeSub("Certificado");
    f.writeField("Subject", c.Subject);
    f.writeField("Issuer", c.Issuer);
    f.writeField("Validade", c.NotBefore + " → " + c.NotAfter);
    f.writeField("Dias até expirar", strf("%d", c.DaysToExpiry));
    f.writeField("Algo assinatura", c.SignatureAlgo);
    f.writeField("Chave pública", strf("%s %d bits", c.PublicKeyAlgo.c_str(), c.PublicKeyBits));
    if (c.SelfSigned) f.writeLine("  ⚠️  Certificado self-signed");
    if (!r.ChainTrusted) f.writeLine("  ⚠️  Cadeia NÃO confiável: " + r.ChainError);
  }

  if (!r.CipherSuites.empty()) {
    f.writeSub(strf("Cipher suites aceitas (%zu)", r.CipherSuites.size()));
    int strong = 0, weak = 0, insecure = 0;
    for (const auto& s : r.CipherSuites) {
      if (s.Strength == "strong") ++strong;
      else if (s.Strength == "weak") ++weak;
      else if (s.Strength == "insecure") ++insecure;
    }
    int medium = static_cast<int>(r.CipherSuites.size()) - strong - weak - insecure;
    f.writeLine(strf("    Fortes: %d  •  Médias: %d  •  Fracas: %d  •  Inseguras: %d", strong, medium, weak, insecure));
    if (insecure > 0) {
      f.writeLine("    Inseguras presentes:");
      for (const auto& s : r.CipherSuites)
        if (s.Strength == "insecure") f.writeLine("      • " + s.Name);
    }
  }

  f.writeSub("HSTS");
  if (r.HSTS.Present) {
    f.writeField("Presente", "sim");
    f.writeField("max-age", strf("%lld s", r.HSTS.MaxAgeSeconds));
    f.writeField("includeSubdomains", r.HSTS.IncludeSubdomains ? "sim" : "não");
    f.writeField("preload", r.HSTS.Preload ? "sim" : "não");
  } else {
    f.writeField("Presente", "não");
  }

  if (!r.Vulnerabilities.empty()) {
    f.writeSub(strf("Achados (%zu)", r.Vulnerabilities.size()));
    for (const auto& v : r.Vulnerabilities) {
      const char* mark = v.Severity == "CRITICO" ? "🔴" : v.Severity == "ALERTA" ? "🟡" : v.Severity == "AVISO" ? "🔵" : "ℹ️";
      f.writeLine(strf("    %s [%s] %s — %s", mark, v.Severity.c_str(), v.ID.c_str(), v.Description.c_str()));
      if (!v.Evidence.empty()) f.writeLine("              evidência: " + v.Evidence);
    }
  }
}

}  // namespace corvane
