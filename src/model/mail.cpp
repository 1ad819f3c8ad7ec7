#include "model/mail.h"

namespace corvane {

void writeValue(json::Writer& w, const MailProbeResult& v) {
  w.beginObject();
  w.field("host", v.Host);
  w.field("port", v.Port);
  w.field("protocol", v.Protocol);
  w.field("reachable", v.Reachable);
  w.fieldOmitEmpty("banner", v.Banner);
  w.field("starttls_supported", v.STARTTLS);
  w.field("implicit_tls", v.ImplicitTLS);
  w.field("tls_handshake_ok", v.TLSHandshake);
  w.fieldOmitEmpty("cert_subject", v.CertSubject);
  w.fieldOmitEmpty("cert_issuer", v.CertIssuer);
  w.fieldOmitEmpty("cert_expiry", v.CertExpiry);
  // No certificate read, no expiry: null, not a 0 that reads "expires today".
  w.field("days_to_expiry", v.CertExpiry.empty() ? std::optional<int>{} : std::optional<int>{v.DaysToExpiry});
  w.fieldOmitEmpty("tls_version", v.TLSVersion);
  w.fieldOmitEmpty("capabilities", v.Capabilities);
  w.field("duration_ms", v.DurationMs);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

void writeValue(json::Writer& w, const MailProbeBundle& v) {
  w.beginObject();
  w.field("probes", v.Probes);
  w.field("duration_ms", v.DurationMs);
  w.endObject();
}

}  // namespace corvane
