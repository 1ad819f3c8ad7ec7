#include "model/delivery.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ShareLinkResultJSON, PayloadIsNeverEncodedAndErrorOnlyWhenSet) {
  ShareLinkResult ok;
  ok.Hash = "0123456789ab";
  ok.URL = "https://share.example/r/0123456789ab";
  ok.ExpiresAt = "2025-01-08T12:00:00Z";
  ok.JSON = R"({"Nome":"Cliente"})";
  ok.Anonymized = true;
  EXPECT_EQ(toJSON(ok, 0),
            R"({"hash":"0123456789ab","url":"https://share.example/r/0123456789ab",)"
            R"("expires_at":"2025-01-08T12:00:00Z","anonymized":true})");

  ShareLinkResult failed;
  failed.Error = "DiagData vazio";
  EXPECT_EQ(toJSON(failed, 0),
            R"({"hash":"","url":"","expires_at":"","anonymized":false,)"
            R"("error":"DiagData vazio"})");
}

TEST(ZuqPayloadJSON, MembersSortedAndPresentOnlyWithTheirRecords) {
  struct Case {
    const char* name;
    ZuqPayload payload;
    const char* want;
  };
  ZuqPayload full;
  full.AnalystEmail = "analista@empresa.com";
  full.ASN = "AS18881";
  full.Email = "ana@empresa.com";
  full.Hostname = "ws01";
  full.ISP = "Vivo";
  full.Nome = "Ana";
  full.Phone = "+55 11 99999-0000";
  full.PublicIP = "189.45.12.34";
  full.Report = "perda <5%> & atraso";
  full.SerialNumber = "SN123";
  full.SeverityFindings = std::vector<std::string>{"[+25] perda"};
  full.SeverityLabel = "ALTO";
  full.SeverityScore = 55;
  full.URL = "https://www.exemplo.com.br";
  full.Version = "4.0.0";

  // No collected records and no target URL: only the unconditional members,
  // with an empty analyst e-mail still written.
  ZuqPayload bare;
  bare.Email = "e";
  bare.Nome = "n";
  bare.Phone = "p";
  bare.Report = "r";
  bare.Version = "4.0.0";

  // A score without finding lines: the list is null, not left out.
  ZuqPayload noFindings = bare;
  noFindings.SeverityFindings = std::vector<std::string>{};
  noFindings.SeverityLabel = "BAIXO";
  noFindings.SeverityScore = 0;

  const Case cases[] = {
      {"full", full,
       R"({"analyst_email":"analista@empresa.com","asn":"AS18881",)"
       R"("email":"ana@empresa.com","hostname":"ws01","isp":"Vivo","nome":"Ana",)"
       R"("phone":"+55 11 99999-0000","public_ip":"189.45.12.34",)"
       R"("report":"perda \u003c5%\u003e \u0026 atraso","serial_number":"SN123",)"
       R"("severity_findings":["[+25] perda"],"severity_label":"ALTO",)"
       R"("severity_score":55,"source":"corvane-cli",)"
       R"("url":"https://www.exemplo.com.br","version":"4.0.0"})"},
      {"bare", bare,
       R"({"analyst_email":"","email":"e","nome":"n","phone":"p","report":"r",)"
       R"("source":"corvane-cli","version":"4.0.0"})"},
      {"score without findings", noFindings,
       R"({"analyst_email":"","email":"e","nome":"n","phone":"p","report":"r",)"
       R"("severity_findings":null,"severity_label":"BAIXO","severity_score":0,)"
       R"("source":"corvane-cli","version":"4.0.0"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toJSON(c.payload, 0), c.want);
  }
}

}  // namespace
}  // namespace corvane
