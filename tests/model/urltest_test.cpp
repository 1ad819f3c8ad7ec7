#include <gtest/gtest.h>

#include "model/urltest.h"

namespace corvane {
namespace {

TEST(URLTestModelJSON, PopulatedRecordUsesSnakeCaseKeysInFieldOrder) {
  URLTestResult r;
  r.URL = "https://www.exemplo.com.br/a?b=1&c=2";
  r.Domain = "www.exemplo.com.br";
  r.Reachable = true;
  r.StatusCode = 200;
  r.HTTPLatencyMs = 350;
  r.DNSResolveMs = 12;
  r.TLSHandshakeMs = 40;
  r.TTFBMs = 120;
  r.RedirectCount = 1;
  r.FinalURL = "https://www.exemplo.com.br/";
  r.SSLValid = true;
  r.SSLExpireDays = 29;
  r.SSLIssuer = "R3";
  r.SSLCommonName = "www.exemplo.com.br";
  r.PageSpeedScore = 89;
  r.LCP = 2.5;
  r.FCP = 1.2;
  r.CLS = 0.25;
  r.TBT = 150;
  r.PageSpeedSource = "lab";
  r.OCSPResponderMs = 80;
  r.OCSPResponder = "http://r3.o.lencr.org";
  r.OCSPStatus = "responder_ok";
  EXPECT_EQ(toJSON(r, 0),
            R"({"url":"https://www.exemplo.com.br/a?b=1\u0026c=2","domain":"www.exemplo.com.br",)"
            R"("reachable":true,"status_code":200,"http_latency_ms":350,"dns_resolve_ms":12,)"
            R"("tls_handshake_ms":40,"ttfb_ms":120,"redirect_count":1,"final_url":"https://www.exemplo.com.br/",)"
            R"("ssl_valid":true,"ssl_expire_days":29,"ssl_issuer":"R3","ssl_common_name":"www.exemplo.com.br",)"
            R"("pagespeed_score":89,"lcp":2.5,"fcp":1.2,"cls":0.25,"tbt":150,"pagespeed_source":"lab",)"
            R"("ocsp_responder_ms":80,"ocsp_responder":"http://r3.o.lencr.org","ocsp_status":"responder_ok"})");
}

TEST(URLTestModelJSON, FailedTestCarriesErrorAndEmptyRecordOmitsIt) {
  URLTestResult failed;
  failed.URL = "   ";
  failed.PageSpeedScore = -1;
  failed.PageSpeedSource = "skipped";
  failed.Error = "URL vazia";
  EXPECT_EQ(toJSON(failed, 0),
            R"({"url":"   ","domain":"","reachable":false,"status_code":0,"http_latency_ms":0,)"
            R"("dns_resolve_ms":0,"tls_handshake_ms":0,"ttfb_ms":0,"redirect_count":0,"final_url":"",)"
            R"("ssl_valid":false,"ssl_expire_days":0,"ssl_issuer":"","ssl_common_name":"",)"
            R"("pagespeed_score":-1,"lcp":0,"fcp":0,"cls":0,"tbt":0,"pagespeed_source":"skipped",)"
            R"("ocsp_responder_ms":0,"ocsp_responder":"","ocsp_status":"","error":"URL vazia"})");
  EXPECT_EQ(toJSON(URLTestResult{}, 0),
            R"({"url":"","domain":"","reachable":false,"status_code":0,"http_latency_ms":0,)"
            R"("dns_resolve_ms":0,"tls_handshake_ms":0,"ttfb_ms":0,"redirect_count":0,"final_url":"",)"
            R"("ssl_valid":false,"ssl_expire_days":0,"ssl_issuer":"","ssl_common_name":"",)"
            R"("pagespeed_score":0,"lcp":0,"fcp":0,"cls":0,"tbt":0,"pagespeed_source":"",)"
            R"("ocsp_responder_ms":0,"ocsp_responder":"","ocsp_status":""})");
}

}  // namespace
}  // namespace corvane
