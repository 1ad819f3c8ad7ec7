#include "model/tlsaudit.h"

namespace corvane {

void writeValue(json::Writer& w, const ProtoSupport& v) {
  w.beginObject();
  w.field("ssl_3_0", v.SSL30);
  w.field("tls_1_0", v.TLS10);
  w.field("tls_1_1", v.TLS11);
  w.field("tls_1_2", v.TLS12);
  w.field("tls_1_3", v.TLS13);
  w.endObject();
}

void writeValue(json::Writer& w, const CipherInfo& v) {
  w.beginObject();
  w.field("id", v.ID);
  w.field("name", v.Name);
  w.field("tls_version", v.TLSVer);
  w.field("strength", v.Strength);
  w.field("pfs", v.PFS);
  w.field("aead", v.AEAD);
  w.endObject();
}

void writeValue(json::Writer& w, const CertInfo& v) {
  w.beginObject();
  w.field("subject", v.Subject);
  w.field("issuer", v.Issuer);
  w.field("not_before", v.NotBefore);
  w.field("not_after", v.NotAfter);
  // No certificate, no expiry: null rather than a 0 that reads "expires today".
  w.field("days_to_expiry", v.NotAfter.empty() ? std::optional<int>{} : std::optional<int>{v.DaysToExpiry});
  w.field("signature_algo", v.SignatureAlgo);
  w.field("public_key_algo", v.PublicKeyAlgo);
  w.field("public_key_bits", v.PublicKeyBits);
  w.fieldOmitEmpty("sans", v.SANs);
  w.field("is_ca", v.IsCA);
  w.field("self_signed", v.SelfSigned);
  w.endObject();
}

void writeValue(json::Writer& w, const HSTSInfo& v) {
  w.beginObject();
  w.field("present", v.Present);
  w.field("max_age_seconds", v.MaxAgeSeconds);
  w.field("include_subdomains", v.IncludeSubdomains);
  w.field("preload", v.Preload);
  w.fieldOmitEmpty("header_raw", v.HeaderRaw);
  w.endObject();
}

void writeValue(json::Writer& w, const Vulnerability& v) {
  w.beginObject();
  w.field("id", v.ID);
  w.field("severity", v.Severity);
  w.field("description", v.Description);
  w.fieldOmitEmpty("evidence", v.Evidence);
  w.endObject();
}

void writeValue(json::Writer& w, const TLSAuditResult& v) {
  w.beginObject();
  w.field("host", v.Host);
  w.field("port", v.Port);
  w.field("reachable", v.Reachable);
  w.field("proto_support", v.ProtoSupport);
  // The three lists are always lists, even for an audit that stopped early.
  w.fieldList("cipher_suites", v.CipherSuites);
  w.field("cert", v.Cert);
  w.fieldList("chain", v.Chain);
  w.field("chain_trusted", v.ChainTrusted);
  w.fieldOmitEmpty("chain_error", v.ChainError);
  w.field("hsts", v.HSTS);
  w.fieldList("vulnerabilities", v.Vulnerabilities);
  w.field("overall_grade", v.OverallGrade);
  w.field("duration_ms", v.DurationMs);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

}  // namespace corvane
