#include <gtest/gtest.h>

#include "model/tlsaudit.h"

namespace corvane {
namespace {

TEST(TLSAuditModelJSON, EmptyAuditKeepsListsAsListsAndDropsOptionalKeys) {
  // An audit that stopped before probing still shows its three lists as
  // lists, never null; chain_error, error, sans, header_raw are left out.
  TLSAuditResult r;
  EXPECT_EQ(toJSON(r, 0),
            R"J({"host":"","port":0,"reachable":false,)J"
            R"J("proto_support":{"ssl_3_0":false,"tls_1_0":false,"tls_1_1":false,"tls_1_2":false,"tls_1_3":false},)J"
            R"J("cipher_suites":[],)J"
            R"J("cert":{"subject":"","issuer":"","not_before":"","not_after":"","days_to_expiry":null,)J"
            R"J("signature_algo":"","public_key_algo":"","public_key_bits":0,"is_ca":false,"self_signed":false},)J"
            R"J("chain":[],"chain_trusted":false,)J"
            R"J("hsts":{"present":false,"max_age_seconds":0,"include_subdomains":false,"preload":false},)J"
            R"J("vulnerabilities":[],"overall_grade":"","duration_ms":0})J");
}

TEST(TLSAuditModelJSON, PopulatedAuditWritesEveryKeyInFieldOrder) {
  TLSAuditResult r;
  r.Host = "www.exemplo.com.br";
  r.Port = 8443;
  r.Reachable = true;
  r.ProtoSupport.TLS10 = true;
  r.ProtoSupport.TLS12 = true;
  CipherInfo rc4;
  rc4.ID = 0x0005;
  rc4.Name = "TLS_RSA_WITH_RC4_128_SHA";
  rc4.TLSVer = "TLS 1.2";
  rc4.Strength = "insecure";
  CipherInfo gcm;
  gcm.ID = 0xC02F;  // above 32767: must stay a positive number
  gcm.Name = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
  gcm.TLSVer = "TLS 1.2";
  gcm.Strength = "strong";
  gcm.PFS = true;
  gcm.AEAD = true;
  r.CipherSuites = {rc4, gcm};
  r.Cert.Subject = "CN=www.exemplo.com.br";
  r.Cert.Issuer = "CN=www.exemplo.com.br";
  r.Cert.NotBefore = "2024-01-01T00:00:00Z";
  r.Cert.NotAfter = "2024-12-31T23:59:59Z";
  r.Cert.DaysToExpiry = -3;
  r.Cert.SignatureAlgo = "SHA1-RSA";
  r.Cert.PublicKeyAlgo = "RSA";
  r.Cert.PublicKeyBits = 1024;
  r.Cert.SANs = {"www.exemplo.com.br", "exemplo.com.br"};
  r.Cert.SelfSigned = true;
  CertInfo inter;
  inter.Subject = "CN=Inter & Co";  // '&' goes out escaped
  inter.IsCA = true;
  r.Chain = {inter};
  r.ChainError = "x509: certificate has expired";
  r.HSTS.Present = true;
  r.HSTS.MaxAgeSeconds = 300;
  r.HSTS.IncludeSubdomains = true;
  r.HSTS.HeaderRaw = "max-age=300; includeSubDomains";
  Vulnerability expired{"CERT_EXPIRED", "CRITICO", "Certificado expirado há 3 dia(s)",
                        "2024-12-31T23:59:59Z"};
  Vulnerability rc4v{"RC4_ENABLED", "CRITICO",
                     "Cipher RC4 aceito — vulnerável (SWEET32/biases)", ""};
  r.Vulnerabilities = {expired, rc4v};
  r.OverallGrade = "F";
  r.DurationMs = 12345;
  r.Error = "x";

  EXPECT_EQ(toJSON(r, 0),
            R"J({"host":"www.exemplo.com.br","port":8443,"reachable":true,)J"
            R"J("proto_support":{"ssl_3_0":false,"tls_1_0":true,"tls_1_1":false,"tls_1_2":true,"tls_1_3":false},)J"
            R"J("cipher_suites":[)J"
            R"J({"id":5,"name":"TLS_RSA_WITH_RC4_128_SHA","tls_version":"TLS 1.2","strength":"insecure","pfs":false,"aead":false},)J"
            R"J({"id":49199,"name":"TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256","tls_version":"TLS 1.2","strength":"strong","pfs":true,"aead":true}],)J"
            R"J("cert":{"subject":"CN=www.exemplo.com.br","issuer":"CN=www.exemplo.com.br",)J"
            R"J("not_before":"2024-01-01T00:00:00Z","not_after":"2024-12-31T23:59:59Z","days_to_expiry":-3,)J"
            R"J("signature_algo":"SHA1-RSA","public_key_algo":"RSA","public_key_bits":1024,)J"
            R"J("sans":["www.exemplo.com.br","exemplo.com.br"],"is_ca":false,"self_signed":true},)J"
            R"J("chain":[{"subject":"CN=Inter \u0026 Co","issuer":"","not_before":"","not_after":"","days_to_expiry":null,)J"
            R"J("signature_algo":"","public_key_algo":"","public_key_bits":0,"is_ca":true,"self_signed":false}],)J"
            R"J("chain_trusted":false,"chain_error":"x509: certificate has expired",)J"
            R"J("hsts":{"present":true,"max_age_seconds":300,"include_subdomains":true,"preload":false,)J"
            R"J("header_raw":"max-age=300; includeSubDomains"},)J"
            R"J("vulnerabilities":[)J"
            R"J({"id":"CERT_EXPIRED","severity":"CRITICO","description":"Certificado expirado há 3 dia(s)","evidence":"2024-12-31T23:59:59Z"},)J"
            R"J({"id":"RC4_ENABLED","severity":"CRITICO","description":"Cipher RC4 aceito — vulnerável (SWEET32/biases)"}],)J"
            R"J("overall_grade":"F","duration_ms":12345,"error":"x"})J");
}

}  // namespace
}  // namespace corvane
