#include "model/urltest.h"

namespace corvane {

void writeValue(json::Writer& w, const URLTestResult& v) {
  w.beginObject();
  w.field("url", v.URL);
  w.field("domain", v.Domain);
  w.field("reachable", v.Reachable);
  w.field("status_code", v.StatusCode);
  w.field("http_latency_ms", v.HTTPLatencyMs);
  w.field("dns_resolve_ms", v.DNSResolveMs);
  w.field("tls_handshake_ms", v.TLSHandshakeMs);
  w.field("ttfb_ms", v.TTFBMs);
  w.field("redirect_count", v.RedirectCount);
  w.field("final_url", v.FinalURL);
  w.field("ssl_valid", v.SSLValid);
  w.field("ssl_expire_days", v.SSLExpireDays);
  w.field("ssl_issuer", v.SSLIssuer);
  w.field("ssl_common_name", v.SSLCommonName);
  w.field("pagespeed_score", v.PageSpeedScore);
  w.field("lcp", v.LCP);
  w.field("fcp", v.FCP);
  w.field("cls", v.CLS);
  w.field("tbt", v.TBT);
  w.field("pagespeed_source", v.PageSpeedSource);
  w.field("ocsp_responder_ms", v.OCSPResponderMs);
  w.field("ocsp_responder", v.OCSPResponder);
  w.field("ocsp_status", v.OCSPStatus);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

}  // namespace corvane
