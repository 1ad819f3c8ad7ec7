#include <gtest/gtest.h>

#include <string>

#include "model/mail.h"

namespace corvane {
namespace {

TEST(MailModelJSON, BundleWithFullAndFailedProbes) {
  MailProbeResult ok;
  ok.Host = "smtp.office365.com";
  ok.Port = 587;
  ok.Protocol = "SMTP";
  ok.Reachable = true;
  ok.Banner = "220 ready <ESMTP>";
  ok.STARTTLS = true;
  ok.TLSHandshake = true;
  ok.CertSubject = "CN=outlook.com,O=Microsoft Corporation";
  ok.CertIssuer = "CN=DigiCert Cloud Services CA-1";
  ok.CertExpiry = "2025-06-30T23:59:59Z";
  ok.DaysToExpiry = 180;
  ok.TLSVersion = "TLS 1.3";
  ok.Capabilities = {"250-SIZE 157286400", "250-STARTTLS", "250 SMTPUTF8"};
  ok.DurationMs = 420;

  MailProbeResult bad;
  bad.Host = "outlook.office365.com";
  bad.Port = 993;
  bad.Protocol = "IMAP";
  bad.ImplicitTLS = true;
  bad.DurationMs = 3001;
  bad.Error = "TLS handshake failed: certificate signed by unknown authority";

  MailProbeBundle b{{ok, bad}, 3005};
  EXPECT_EQ(toJSON(b, 0),
            R"({"probes":[)"
            R"({"host":"smtp.office365.com","port":587,"protocol":"SMTP","reachable":true,)"
            R"("banner":"220 ready \u003cESMTP\u003e","starttls_supported":true,"implicit_tls":false,)"
            R"("tls_handshake_ok":true,"cert_subject":"CN=outlook.com,O=Microsoft Corporation",)"
            R"("cert_issuer":"CN=DigiCert Cloud Services CA-1","cert_expiry":"2025-06-30T23:59:59Z",)"
            R"("days_to_expiry":180,"tls_version":"TLS 1.3",)"
            R"("capabilities":["250-SIZE 157286400","250-STARTTLS","250 SMTPUTF8"],"duration_ms":420},)"
            R"({"host":"outlook.office365.com","port":993,"protocol":"IMAP","reachable":false,)"
            R"("starttls_supported":false,"implicit_tls":true,"tls_handshake_ok":false,"days_to_expiry":null,)"
            R"("duration_ms":3001,"error":"TLS handshake failed: certificate signed by unknown authority"}],)"
            R"("duration_ms":3005})");
}

TEST(MailModelJSON, EmptyRecords) {
  EXPECT_EQ(toJSON(MailProbeBundle{}, 0), R"({"probes":null,"duration_ms":0})");
  EXPECT_EQ(toJSON(MailProbeResult{}, 0),
            R"({"host":"","port":0,"protocol":"","reachable":false,"starttls_supported":false,)"
            R"("implicit_tls":false,"tls_handshake_ok":false,"days_to_expiry":null,"duration_ms":0})");
}

}  // namespace
}  // namespace corvane
