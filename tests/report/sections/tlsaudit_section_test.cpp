#include <gtest/gtest.h>

#include "collect/audit/tlsaudit.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

std::string render(const std::optional<TLSAuditResult>& r) {
  txtFormatter f;
  writeTLSAuditSection(f, r);
  return f.result();
}

TLSAuditResult sample() {
  TLSAuditResult r;
  r.Host = "www.exemplo.com.br";
  r.Port = 443;
  r.Reachable = true;
  r.ProtoSupport.TLS10 = r.ProtoSupport.TLS12 = true;
  r.CipherSuites = {cipherInfoFromID(0x0005, "TLS 1.2"), cipherInfoFromID(0x002F, "TLS 1.2"),
                    cipherInfoFromID(0x009C, "TLS 1.2"), cipherInfoFromID(0xC02F, "TLS 1.2"),
                    cipherInfoFromID(0xC012, "TLS 1.2")};
  r.Cert.Subject = "CN=www.exemplo.com.br";
  r.Cert.Issuer = "CN=www.exemplo.com.br";
  r.Cert.NotBefore = "2026-01-01T00:00:00Z";
  r.Cert.NotAfter = "2026-12-01T00:00:00Z";
  r.Cert.DaysToExpiry = -14;
  r.Cert.SignatureAlgo = "ECDSA-SHA256";
  r.Cert.PublicKeyAlgo = "ECDSA";
  r.Cert.SelfSigned = true;
  r.ChainError = "x509: self-signed certificate";
  r.HSTS = parseHSTS("max-age=300; preload");
  r.Vulnerabilities = computeVulns(r);
  r.OverallGrade = computeGrade(r.Vulnerabilities, r.HSTS.Present);
  r.DurationMs = 812;
  return r;
}

TEST(TLSAuditSection, FullRecord) {
  std::string out = render(sample());
  const char* want[] = {
      "AUDITORIA TLS/SSL — www.exemplo.com.br",
      "Porta",
      "Versões aceitas",
      "TLS 1.0 (BEAST), TLS 1.2",
      "2026-01-01T00:00:00Z → 2026-12-01T00:00:00Z",
      "ECDSA 0 bits",
      "\n  ⚠️  Certificado self-signed\n  ⚠️  Cadeia NÃO confiável: x509: self-signed certificate\n",
      "Cipher suites aceitas (5)",
      "\n    Fortes: 1  •  Médias: 1  •  Fracas: 1  •  Inseguras: 2\n",
      "\n    Inseguras presentes:\n      • TLS_RSA_WITH_RC4_128_SHA\n      • TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA\n",
      "300 s",
      "Achados (",
      "\n    🔴 [CRITICO] CERT_EXPIRED — Certificado expirado há 14 dia(s)\n              evidência: 2026-12-01T00:00:00Z\n",
      "\n    🟡 [ALERTA] BEAST — TLS 1.0 habilitado — BEAST + obsoleto\n              evidência: tls_1_0=true\n",
      "\n    🔴 [CRITICO] RC4_ENABLED — Cipher RC4 aceito — vulnerável (SWEET32/biases)\n    🟡",
      "\n    🔵 [AVISO] HSTS_SHORT_MAXAGE — HSTS max-age muito curto (300 s, < 6 meses)\n              evidência: max-age=300; preload\n",
  };
  for (const char* w : want) EXPECT_NE(out.find(w), std::string::npos) << w;
  EXPECT_EQ(out.find("CERT_NOT_TRUSTED"), std::string::npos);
}

TEST(TLSAuditSection, AbsentUnreachableAndBare) {
  EXPECT_EQ(render(std::nullopt), "");
  TLSAuditResult empty;
  empty.Error = "host vazio";
  EXPECT_EQ(render(empty), "");

  TLSAuditResult down;
  down.Host = "10.255.0.1";
  down.Error = "TCP unreachable: i/o timeout";
  std::string out = render(down);
  EXPECT_NE(out.find("AUDITORIA TLS/SSL — 10.255.0.1"), std::string::npos);
  EXPECT_NE(out.find("\n  [erro] TCP unreachable: i/o timeout\n"), std::string::npos);
  EXPECT_EQ(out.find("Porta"), std::string::npos);

  // Connected, but nothing there spoke TLS: the reason, no grade line.
  TLSAuditResult notls;
  notls.Host = "h";
  notls.Port = 22;
  notls.Reachable = true;
  notls.Error = "nenhum serviço TLS respondeu na porta 22";
  out = render(notls);
  EXPECT_NE(out.find("\n  [erro] nenhum serviço TLS respondeu na porta 22\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Grade"), std::string::npos) << out;
  EXPECT_EQ(out.find("HSTS"), std::string::npos) << out;

  TLSAuditResult bare;
  bare.Host = "h";
  bare.Reachable = true;
  bare.OverallGrade = "A";
  out = render(bare);
  EXPECT_NE(out.find("—\n"), std::string::npos);  // no version accepted
  EXPECT_EQ(out.find("Certificado"), std::string::npos);
  EXPECT_EQ(out.find("Cipher suites"), std::string::npos);
  EXPECT_EQ(out.find("Achados"), std::string::npos);
}

}  // namespace
}  // namespace corvane
