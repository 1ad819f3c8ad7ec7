#include "model/delivery.h"

namespace corvane {

void writeValue(json::Writer& w, const ShareLinkResult& v) {
  w.beginObject();
  w.field("hash", v.Hash);
  w.field("url", v.URL);
  w.field("expires_at", v.ExpiresAt);
  w.field("anonymized", v.Anonymized);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

namespace {
// Writes an optional member only when it is there; an absent one leaves the
// key out rather than writing null.
template <class T>
void fieldIfPresent(json::Writer& w, std::string_view key,
                    const std::optional<T>& v) {
  if (v) w.field(key, *v);
}
}  // namespace

void writeValue(json::Writer& w, const ZuqPayload& v) {
  w.beginObject();
  w.field("analyst_email", v.AnalystEmail);
  fieldIfPresent(w, "asn", v.ASN);
  w.field("email", v.Email);
  fieldIfPresent(w, "hostname", v.Hostname);
  fieldIfPresent(w, "isp", v.ISP);
  w.field("nome", v.Nome);
  w.field("phone", v.Phone);
  fieldIfPresent(w, "public_ip", v.PublicIP);
  w.field("report", v.Report);
  fieldIfPresent(w, "serial_number", v.SerialNumber);
  fieldIfPresent(w, "severity_findings", v.SeverityFindings);
  fieldIfPresent(w, "severity_label", v.SeverityLabel);
  fieldIfPresent(w, "severity_score", v.SeverityScore);
  w.field("source", v.Source);
  w.fieldOmitEmpty("url", v.URL);
  w.field("version", v.Version);
  w.endObject();
}

}  // namespace corvane
