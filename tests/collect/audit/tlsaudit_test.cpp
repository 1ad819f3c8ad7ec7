#include "collect/audit/tlsaudit.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <atomic>
#include <set>
#include <fstream>
#include <sstream>

#include "collect/audit/tlshello.h"
#include "support/http_server.h"
#include "support/openssl_server.h"
#include "support/test_tls.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::Peer;
using testing::SServer;
using testing::TCPServer;
using testing::TestCA;

// ---------- pure parts ----------

TEST(TLSAuditHost, CleanUp) {
  struct Case {
    std::string in;
    int port;
    std::string host;
    int wantPort;
  } cases[] = {
      {"https://www.exemplo.com.br:8443/path?q=1#x", 443, "www.exemplo.com.br", 8443},
      {"  www.exemplo.com.br  ", 443, "www.exemplo.com.br", 443},
      {"www.exemplo.com.br:abc", 443, "www.exemplo.com.br", 443},
      {"exemplo.com.br", 0, "exemplo.com.br", 443},
      {"2001:db8::1", 443, "2001:db8::1", 443},
      {"https://[2001:db8::1]:8443/", 443, "2001:db8::1", 8443},
      {"[2001:db8::1]", 443, "2001:db8::1", 443},
      {"http://host?x=1", 443, "host", 443},
      {"https:///path", 443, "", 443},
      {"", 443, "", 443},
      // Credentials in the URL are no part of the host.
      {"https://user:s3cret@www.exemplo.com.br/", 443, "www.exemplo.com.br", 443},
      {"https://u:p@ss@[2001:db8::1]:8443/", 443, "2001:db8::1", 8443},
  };
  for (const auto& c : cases) {
    AuditTarget t = cleanAuditHost(c.in, c.port);
    EXPECT_EQ(t.host, c.host) << c.in;
    EXPECT_EQ(t.port, c.wantPort) << c.in;
  }
}

TEST(TLSAuditCipher, ClassificationByName) {
  struct Case {
    std::uint16_t id;
    std::string ver, name, strength;
    bool pfs, aead;
  } cases[] = {
      {0x0005, "TLS 1.2", "TLS_RSA_WITH_RC4_128_SHA", "insecure", false, false},
      {0xC012, "TLS 1.2", "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA", "insecure", true, false},
      {0x002F, "TLS 1.2", "TLS_RSA_WITH_AES_128_CBC_SHA", "weak", false, false},
      {0x009D, "TLS 1.2", "TLS_RSA_WITH_AES_256_GCM_SHA384", "medium", false, true},
      {0xC009, "TLS 1.2", "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA", "weak", true, false},
      {0xCCA9, "TLS 1.2", "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", "strong", true, true},
      // TLS 1.3 negotiates only ephemeral key exchange and AEAD ciphers.
      {0x1301, "TLS 1.3", "TLS_AES_128_GCM_SHA256", "strong", true, true},
      {0x1303, "TLS 1.3", "TLS_CHACHA20_POLY1305_SHA256", "strong", true, true},
      {0x1305, "TLS 1.3", "TLS_AES_128_CCM_8_SHA256", "strong", true, true},
      // Outside the 19-row table.
      {0x009E, "TLS 1.2", "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256", "strong", true, true},
      {0xC077, "TLS 1.2", "TLS_ECDHE_RSA_WITH_CAMELLIA_256_CBC_SHA384", "medium", true, false},
      {0xC061, "TLS 1.2", "TLS_ECDHE_RSA_WITH_ARIA_256_GCM_SHA384", "strong", true, true},
      {0x0002, "TLS 1.2", "TLS_RSA_WITH_NULL_SHA", "insecure", false, false},
      {0x0003, "TLS 1.2", "TLS_RSA_EXPORT_WITH_RC4_40_MD5", "insecure", false, false},
      // Anonymous key exchange: no server authentication at all.
      {0x00A6, "TLS 1.2", "TLS_DH_anon_WITH_AES_128_GCM_SHA256", "insecure", false, true},
      {0xC018, "TLS 1.2", "TLS_ECDH_anon_WITH_AES_128_CBC_SHA", "insecure", false, false},
      {0xFFFE, "TLS 1.2", "0xFFFE", "medium", false, false},
  };
  for (const auto& c : cases) {
    CipherInfo ci = cipherInfoFromID(c.id, c.ver);
    EXPECT_EQ(ci.Name, c.name);
    EXPECT_EQ(ci.TLSVer, c.ver);
    EXPECT_EQ(ci.Strength, c.strength) << c.name;
    EXPECT_EQ(ci.PFS, c.pfs) << c.name;
    EXPECT_EQ(ci.AEAD, c.aead) << c.name;
  }
  EXPECT_EQ(tls12CipherSuites.size(), 19u);
  for (const auto& s : tls12CipherSuites) EXPECT_EQ(cipherInfoFromID(s.id, "TLS 1.2").Name, s.name);
}

TEST(TLSAuditCipher, CatalogueOfEverySuiteOffered) {
  // IANA order, no duplicates, the 19 table suites among them.
  for (size_t i = 1; i < tls12AllSuites.size(); ++i) EXPECT_LT(tls12AllSuites[i - 1].id, tls12AllSuites[i].id);
  std::set<std::uint16_t> all;
  for (const auto& s : tls12AllSuites) all.insert(s.id);
  for (const auto& s : tls12CipherSuites) EXPECT_TRUE(all.count(s.id)) << s.name;
  // Our names are the IANA names: wherever the TLS library still knows a
  // suite, its standard name must be ours, letter for letter.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  int known = 0;
  for (const auto* table : {&tls12AllSuites, &tls13AllSuites}) {
    for (const auto& s : *table) {
      const unsigned char b[2] = {static_cast<unsigned char>(s.id >> 8), static_cast<unsigned char>(s.id & 0xff)};
      if (const SSL_CIPHER* c = SSL_CIPHER_find(ssl, b)) {
        ++known;
        EXPECT_STREQ(SSL_CIPHER_standard_name(c), s.name);
      }
    }
  }
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  EXPECT_GT(known, 90);
  // Every key exchange family the scan must cover is there.
  for (const char* family : {"TLS_RSA_WITH_", "TLS_DHE_RSA_", "TLS_DHE_DSS_", "TLS_ECDHE_RSA_", "TLS_ECDHE_ECDSA_",
                             "TLS_DH_anon_", "TLS_ECDH_anon_", "_EXPORT_", "_NULL_", "_CCM", "_ARIA_", "_CAMELLIA_",
                             "_CHACHA20_"}) {
    bool found = false;
    for (const auto& s : tls12AllSuites) found = found || std::string(s.name).find(family) != std::string::npos;
    EXPECT_TRUE(found) << family;
  }
}

std::string serverHello(std::uint16_t version, std::uint16_t suite, int sidLen = 32, const std::string& exts = "") {
  std::string b;
  b += static_cast<char>(version >> 8);
  b += static_cast<char>(version & 0xff);
  b += std::string(32, 'r');
  b += static_cast<char>(sidLen);
  b += std::string(static_cast<size_t>(sidLen), 's');
  b += static_cast<char>(suite >> 8);
  b += static_cast<char>(suite & 0xff);
  b += '\0';
  if (!exts.empty()) {
    b += static_cast<char>(exts.size() >> 8);
    b += static_cast<char>(exts.size() & 0xff);
    b += exts;
  }
  std::string hs = "\x02";
  hs += '\0';
  hs += static_cast<char>(b.size() >> 8);
  hs += static_cast<char>(b.size() & 0xff);
  hs += b;
  return hs;
}

std::string record(char type, const std::string& body) {
  std::string r;
  r += type;
  r += "\x03\x03";
  r += static_cast<char>(body.size() >> 8);
  r += static_cast<char>(body.size() & 0xff);
  return r + body;
}

TEST(TLSAuditHello, ParseServerReply) {
  using tlshello::Status;
  std::string hello = serverHello(0x0303, 0xC012);
  std::string whole = record(0x16, hello);
  // The same message split over two records.
  std::string split = record(0x16, hello.substr(0, 10)) + record(0x16, hello.substr(10));
  struct Case {
    const char* name;
    std::string data;
    Status status;
    std::uint16_t suite;
  } cases[] = {
      {"whole", whole, Status::ServerHello, 0xC012},
      {"split", split, Status::ServerHello, 0xC012},
      {"with more records", whole + record(0x16, std::string("\x0b\x00\x00\x00", 4)), Status::ServerHello, 0xC012},
      {"truncated record", whole.substr(0, whole.size() - 3), Status::NeedMore, 0},
      {"header only", whole.substr(0, 4), Status::NeedMore, 0},
      {"alert", record(0x15, std::string("\x02\x28", 2)), Status::Alert, 0},
      {"garbage", "HTTP/1.1 400 Bad Request\r\n\r\n", Status::Malformed, 0},
      {"huge length", std::string("\x16\x03\x03\xff\xff", 5), Status::Malformed, 0},
      {"zero length", std::string("\x16\x03\x03\x00\x00", 5), Status::Malformed, 0},
      {"not a server hello", record(0x16, std::string("\x0b\x00\x00\x01x", 5)), Status::Malformed, 0},
      {"huge handshake", record(0x16, std::string("\x02\xff\xff\xff", 4)), Status::Malformed, 0},
      {"short body", record(0x16, std::string("\x02\x00\x00\x02\x03\x03", 6)), Status::Malformed, 0},
      {"session id too long", record(0x16, serverHello(0x0303, 0x0005, 33)), Status::Malformed, 0},
  };
  for (const auto& c : cases) {
    tlshello::Reply r = tlshello::parseServerReply(c.data);
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.status == Status::ServerHello) {
      EXPECT_EQ(r.suite, c.suite) << c.name;
    }
  }
  // TLS 1.3 names its version in supported_versions only; a broken
  // extension block leaves the legacy version.
  const std::string sv13("\x00\x2b\x00\x02\x03\x04", 6);
  struct V {
    const char* name;
    std::string data;
    std::uint16_t negotiated;
  } versions[] = {
      {"tls 1.2", whole, 0x0303},
      {"tls 1.3", record(0x16, serverHello(0x0303, 0x1301, 32, std::string("\x00\x33\x00\x00", 4) + sv13)), 0x0304},
      {"overrunning extensions", record(0x16, serverHello(0x0303, 0x1301, 32, sv13.substr(0, 5))), 0x0303},
      {"tls 1.0", record(0x16, serverHello(0x0301, 0x002F)), 0x0301},
  };
  for (const auto& v : versions) {
    tlshello::Reply r = tlshello::parseServerReply(v.data);
    EXPECT_EQ(r.status, Status::ServerHello) << v.name;
    EXPECT_EQ(r.negotiated, v.negotiated) << v.name;
  }
  EXPECT_FALSE(tlshello::accepts(tlshello::parseServerReply(versions[1].data), 0x1301));  // not TLS 1.2
  EXPECT_TRUE(tlshello::accepts(tlshello::parseServerReply(whole), 0xC012));
  EXPECT_FALSE(tlshello::accepts(tlshello::parseServerReply(whole), 0x000A));  // another suite
  EXPECT_FALSE(tlshello::accepts(tlshello::parseServerReply(record(0x16, serverHello(0x0301, 0xC012))), 0xC012));
}

// Offered suites of a ClientHello record (empty when it is not one).
std::vector<std::uint16_t> offeredSuites(const std::string& rec) {
  std::vector<std::uint16_t> out;
  if (rec.size() < 5 + 4 + 2 + 32 + 1 || rec[0] != 0x16 || rec[5] != 0x01) return out;
  size_t p = 5 + 4 + 2 + 32;
  size_t sid = static_cast<unsigned char>(rec[p]);
  p += 1 + sid;
  size_t n = (static_cast<unsigned char>(rec[p]) << 8) | static_cast<unsigned char>(rec[p + 1]);
  p += 2;
  for (size_t i = 0; i + 1 < n && p + i + 1 < rec.size(); i += 2)
    out.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(rec[p + i]) << 8) |
                                             static_cast<unsigned char>(rec[p + i + 1])));
  return out;
}

TEST(TLSAuditHello, ClientHelloOffersExactlyOneSuite) {
  std::string rec = tlshello::buildClientHello(0x000A, "www.exemplo.com.br");
  EXPECT_EQ(offeredSuites(rec), std::vector<std::uint16_t>{0x000A});
  size_t recLen = (static_cast<unsigned char>(rec[3]) << 8) | static_cast<unsigned char>(rec[4]);
  EXPECT_EQ(recLen + 5, rec.size());
  EXPECT_NE(rec.find("www.exemplo.com.br"), std::string::npos);
  // No SNI for an address literal.
  std::string ip = tlshello::buildClientHello(0x0005, "127.0.0.1");
  EXPECT_EQ(ip.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(offeredSuites(ip), std::vector<std::uint16_t>{0x0005});

  // The scan's hello: every suite in order; TLS 1.3 only through
  // supported_versions with a key share; padded past 512 bytes when it
  // would fall between 256 and 511.
  tlshello::HelloOptions o;
  o.version = tlshello::kTLS13;
  o.suites = {0x1301, 0x1302, 0x1303};
  std::string h13 = tlshello::buildClientHello(o);
  EXPECT_EQ(offeredSuites(h13), o.suites);
  EXPECT_EQ(h13.substr(9, 2), std::string("\x03\x03", 2));  // legacy_version stays TLS 1.2
  EXPECT_NE(h13.find(std::string("\x00\x2b\x00\x03\x02\x03\x04", 7)), std::string::npos);
  EXPECT_NE(h13.find(std::string("\x00\x33\x00\x26\x00\x24\x00\x1d\x00\x20", 10)), std::string::npos);
  o.version = tlshello::kTLS10;
  o.suites.assign(100, 0x002F);
  std::string h10 = tlshello::buildClientHello(o);
  EXPECT_EQ(h10.substr(9, 2), std::string("\x03\x01", 2));
  EXPECT_EQ(h10.find(std::string("\x00\x0d", 2) + std::string(1, '\0')), std::string::npos);  // no sigalgs before 1.2
  size_t len = h10.size() - 5;
  EXPECT_EQ(len, 512u);
}

TEST(TLSAuditHSTS, HeaderParsing) {
  struct Case {
    std::string value;
    bool present;
    long long maxAge;
    bool sub, preload;
  } cases[] = {
      {"max-age=31536000; includeSubDomains; PRELOAD", true, 31536000, true, true},
      {"Max-Age=\"31536000\"", true, 0, false, false},
      {"max-age=10; max-age=20", true, 20, false, false},
      {"max-age=+15", true, 15, false, false},
      {"max-age=99999999999", true, 99999999999LL, false, false},
      {"max-age = 5; includesubdomains ", true, 0, true, false},
      {"", false, 0, false, false},
  };
  for (const auto& c : cases) {
    HSTSInfo h = parseHSTS(c.value);
    EXPECT_EQ(h.Present, c.present) << c.value;
    EXPECT_EQ(h.MaxAgeSeconds, c.maxAge) << c.value;
    EXPECT_EQ(h.IncludeSubdomains, c.sub) << c.value;
    EXPECT_EQ(h.Preload, c.preload) << c.value;
    EXPECT_EQ(h.HeaderRaw, c.value);
  }
}

std::vector<std::string> ids(const std::vector<Vulnerability>& v) {
  std::vector<std::string> out;
  for (const auto& x : v) out.push_back(x.ID);
  return out;
}

TLSAuditResult modernRecord() {
  TLSAuditResult r;
  r.Host = "h";
  r.Reachable = true;
  r.ProtoSupport.TLS12 = r.ProtoSupport.TLS13 = true;
  r.CipherSuites = {cipherInfoFromID(0xC02F, "TLS 1.2"), cipherInfoFromID(0x1301, "TLS 1.3")};
  r.Cert.Subject = "CN=h";
  r.Cert.Issuer = "CN=CA";
  r.Cert.NotAfter = "2030-01-01T00:00:00Z";
  r.Cert.DaysToExpiry = 400;
  r.Cert.SignatureAlgo = "SHA256-RSA";
  r.Cert.PublicKeyAlgo = "RSA";
  r.Cert.PublicKeyBits = 2048;
  r.ChainTrusted = true;
  r.HSTS = parseHSTS("max-age=63072000");
  return r;
}

TEST(TLSAuditVulns, RulesAndGrade) {
  struct Case {
    const char* name;
    std::function<void(TLSAuditResult&)> change;
    std::vector<std::string> want;
    std::string grade;
  } cases[] = {
      {"modern", [](TLSAuditResult&) {}, {}, "A+"},
      {"no hsts", [](TLSAuditResult& r) { r.HSTS = {}; }, {"HSTS_MISSING"}, "A"},
      {"expired 5 hours ago truncates to 0",
       [](TLSAuditResult& r) { r.Cert.DaysToExpiry = 0; },
       {"CERT_EXPIRING_SOON"},
       "A"},
      {"29 days", [](TLSAuditResult& r) { r.Cert.DaysToExpiry = 29; }, {"CERT_EXPIRING_WARN"}, "A+"},
      {"30 days", [](TLSAuditResult& r) { r.Cert.DaysToExpiry = 30; }, {}, "A+"},
      {"self-signed without hsts",
       [](TLSAuditResult& r) {
         r.Cert.SelfSigned = true;
         r.ChainTrusted = false;
         r.HSTS = {};
       },
       {"CERT_SELF_SIGNED", "HSTS_MISSING"},
       "A"},
      {"expired + untrusted + tls1.0 + no hsts",
       [](TLSAuditResult& r) {
         r.Cert.DaysToExpiry = -1;
         r.ChainTrusted = false;
         r.ProtoSupport.TLS10 = true;
         r.HSTS = {};
       },
       {"CERT_EXPIRED", "CERT_NOT_TRUSTED", "BEAST", "HSTS_MISSING"},
       "F"},
      {"weak key and sha1",
       [](TLSAuditResult& r) {
         r.Cert.PublicKeyBits = 1024;
         r.Cert.SignatureAlgo = "SHA1-RSA";
       },
       {"CERT_WEAK_SIGNATURE", "CERT_WEAK_KEY"},
       "A"},
      {"ecdsa key bits 0",
       [](TLSAuditResult& r) {
         r.Cert.PublicKeyAlgo = "ECDSA";
         r.Cert.PublicKeyBits = 0;
       },
       {},
       "A+"},
      {"short max-age",
       [](TLSAuditResult& r) { r.HSTS = parseHSTS("max-age=15767999"); },
       {"HSTS_SHORT_MAXAGE"},
       "A+"},
      {"max-age exactly 6 months", [](TLSAuditResult& r) { r.HSTS = parseHSTS("max-age=15768000"); }, {}, "A+"},
      {"tls 1.3 only is forward secret",
       [](TLSAuditResult& r) {
         r.ProtoSupport.TLS12 = false;
         r.CipherSuites = {cipherInfoFromID(0x1301, "TLS 1.3")};
       },
       {},
       "A+"},
      {"anonymous suite weighs like RC4",
       [](TLSAuditResult& r) { r.CipherSuites.push_back(cipherInfoFromID(0x00A6, "TLS 1.2")); },
       {"ANON_CIPHER"},
       "B"},
      {"null, export and anonymous",
       [](TLSAuditResult& r) {
         r.CipherSuites.push_back(cipherInfoFromID(0x0002, "TLS 1.2"));
         r.CipherSuites.push_back(cipherInfoFromID(0x0008, "TLS 1.2"));  // export DES40
         r.CipherSuites.push_back(cipherInfoFromID(0xC015, "TLS 1.2"));  // ECDH_anon with NULL
       },
       {"NULL_CIPHER", "EXPORT_CIPHER", "ANON_CIPHER"},
       "F"},
      {"rc4 3des no aead, tls1.2 only",
       [](TLSAuditResult& r) {
         r.ProtoSupport.TLS13 = false;
         r.CipherSuites = {cipherInfoFromID(0x0005, "TLS 1.2"), cipherInfoFromID(0x000A, "TLS 1.2")};
       },
       {"NO_TLS13", "RC4_ENABLED", "SWEET32_3DES", "NO_PFS", "NO_AEAD"},
       "F"},
      {"no certificate: no cert rows",
       [](TLSAuditResult& r) {
         r.Cert = {};
         r.ChainTrusted = false;
       },
       {},
       "A+"},
  };
  for (const auto& c : cases) {
    TLSAuditResult r = modernRecord();
    c.change(r);
    auto v = computeVulns(r);
    EXPECT_EQ(ids(v), c.want) << c.name;
    EXPECT_EQ(computeGrade(v, r.HSTS.Present), c.grade) << c.name;
  }
  TLSAuditResult r = modernRecord();
  r.Cert.DaysToExpiry = -1;
  auto v = computeVulns(r);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].Description, "Certificado expirado há 1 dia(s)");
  EXPECT_EQ(v[0].Evidence, "2030-01-01T00:00:00Z");
  r = modernRecord();
  r.Cert.PublicKeyBits = 1024;
  v = computeVulns(r);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Description, "Chave RSA fraca (1024 bits)");
  EXPECT_EQ(v[0].Evidence, "RSA");
}

TEST(TLSAuditVulns, GradeBoundaries) {
  auto gradeFor = [](int lost, bool hsts) {
    // A list whose points add up to `lost`: 2-point entries until the rest
    // is a multiple of 5, then 5-point entries.
    std::vector<Vulnerability> v;
    while (lost % 5 != 0) v.push_back({"HSTS_SHORT_MAXAGE", "", "", ""}), lost -= 2;
    while (lost > 0) v.push_back({"NO_TLS13", "", "", ""}), lost -= 5;
    v.push_back({"UNKNOWN_ID", "", "", ""});  // subtracts nothing
    return computeGrade(v, hsts);
  };
  EXPECT_EQ(gradeFor(10, false), "A");   // 90
  EXPECT_EQ(gradeFor(10, true), "A+");   // 90
  EXPECT_EQ(gradeFor(11, true), "A");    // 89
  EXPECT_EQ(gradeFor(21, true), "B");    // 79
  EXPECT_EQ(gradeFor(61, true), "F");    // 39
  EXPECT_EQ(gradeFor(60, true), "D");    // 40
  EXPECT_EQ(gradeFor(35, true), "C");    // 65
  EXPECT_EQ(gradeFor(300, true), "F");   // clamped at 0
}

// ---------- against real servers on loopback ----------

struct Certs {
  TestCA ca;
  testing::KeyCert good = ca.issue({"localhost", "127.0.0.1"}, 400);
};

TLSAuditConfig quickConfig(const std::string& caFile, const std::string& hstsURL) {
  TLSAuditConfig cfg;
  cfg.caFile = caFile;
  cfg.hstsURL = hstsURL;
  return cfg;
}

TEST(TLSAuditServer, ModernServerGetsAPlus) {
  Certs c;
  SServer s({"-cert", c.good.certFile, "-key", c.good.keyFile, "-no_tls1", "-no_tls1_1", "-cipher",
             "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384", "-cert_chain", c.ca.caFile()});
  ASSERT_TRUE(s.ready());
  HttpServer hsts([](const HttpRequest&) {
    HttpReply r;
    r.headers = {{"Strict-Transport-Security", "max-age=63072000; includeSubDomains; preload"}};
    return r;
  }, &c.good);
  TLSAuditResult r = runTLSAudit("https://localhost:" + std::to_string(s.port()) + "/x", 443,
                                 quickConfig(c.ca.caFile(), hsts.url("/")));
  EXPECT_EQ(r.Host, "localhost");
  EXPECT_EQ(r.Port, s.port());
  EXPECT_TRUE(r.Reachable);
  EXPECT_EQ(r.Error, "");
  EXPECT_FALSE(r.ProtoSupport.TLS10);
  EXPECT_FALSE(r.ProtoSupport.TLS11);
  EXPECT_TRUE(r.ProtoSupport.TLS12);
  EXPECT_TRUE(r.ProtoSupport.TLS13);
  std::vector<std::uint16_t> got;
  for (const auto& ci : r.CipherSuites) got.push_back(ci.ID);
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0xC02B, 0xC02C, 0x1301, 0x1302, 0x1303}));
  EXPECT_EQ(r.Cert.Subject, "CN=localhost,O=Corvane Test");
  EXPECT_EQ(r.Cert.Issuer, "CN=Corvane Test Root,O=Corvane Test");
  EXPECT_EQ(r.Cert.PublicKeyAlgo, "ECDSA");
  EXPECT_EQ(r.Cert.PublicKeyBits, 0);
  EXPECT_EQ(r.Cert.SignatureAlgo, "ECDSA-SHA256");
  EXPECT_EQ(r.Cert.SANs, std::vector<std::string>{"localhost"});
  EXPECT_GE(r.Cert.DaysToExpiry, 399);  // 400 when issued within the same second
  EXPECT_LE(r.Cert.DaysToExpiry, 400);
  EXPECT_FALSE(r.Cert.IsCA);
  EXPECT_FALSE(r.Cert.SelfSigned);
  ASSERT_EQ(r.Chain.size(), 1u);
  EXPECT_TRUE(r.Chain[0].IsCA);
  EXPECT_TRUE(r.Chain[0].SelfSigned);
  EXPECT_TRUE(r.Chain[0].SANs.empty());
  EXPECT_TRUE(r.ChainTrusted);
  EXPECT_EQ(r.ChainError, "");
  EXPECT_TRUE(r.HSTS.Present);
  EXPECT_EQ(r.HSTS.MaxAgeSeconds, 63072000);
  EXPECT_TRUE(r.Vulnerabilities.empty()) << ids(r.Vulnerabilities).front();
  EXPECT_EQ(r.OverallGrade, "A+");
  ASSERT_EQ(hsts.requests().size(), 1u);
  EXPECT_EQ(hsts.requests()[0].method, "GET");
}

TEST(TLSAuditServer, LegacyVersionsAndNoHSTS) {
  Certs c;
  SServer s({"-cert", c.good.certFile, "-key", c.good.keyFile, "-no_tls1_3", "-cipher", "ALL:@SECLEVEL=0"});
  ASSERT_TRUE(s.ready());
  HttpServer plain([](const HttpRequest&) { return HttpReply{}; }, &c.good);
  TLSAuditResult r = runTLSAudit("localhost:" + std::to_string(s.port()), 443,
                                 quickConfig(c.ca.caFile(), plain.url("/")));
  EXPECT_TRUE(r.ProtoSupport.TLS10);
  EXPECT_TRUE(r.ProtoSupport.TLS11);
  EXPECT_TRUE(r.ProtoSupport.TLS12);
  EXPECT_FALSE(r.ProtoSupport.TLS13);
  std::vector<std::uint16_t> got;
  for (const auto& ci : r.CipherSuites) got.push_back(ci.ID);
  // The ECDSA key can only serve ECDHE_ECDSA suites, and "ALL" also takes
  // the anonymous ones; OpenSSL has no RC4. The table's suites come first.
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<std::uint16_t>(got.begin(), got.begin() + 5),
            (std::vector<std::uint16_t>{0xC009, 0xC00A, 0xC02B, 0xC02C, 0xCCA9}));
  for (std::uint16_t id : {0xC023, 0xC0AC, 0xC072, 0x0034, 0x00A7, 0xC018, 0xC019})
    EXPECT_NE(std::find(got.begin(), got.end(), id), got.end()) << std::hex << id;
  for (size_t i = 6; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]);  // then IANA order
  for (const auto& ci : r.CipherSuites) {
    if (ci.Name.find("_anon_") != std::string::npos) {
      EXPECT_EQ(ci.Strength, "insecure") << ci.Name;
    }
  }
  EXPECT_FALSE(r.HSTS.Present);
  EXPECT_EQ(ids(r.Vulnerabilities),
            (std::vector<std::string>{"BEAST", "OBSOLETE_TLS11", "NO_TLS13", "HSTS_MISSING", "ANON_CIPHER"}));
  EXPECT_EQ(r.OverallGrade, "F");  // 100 - 15 - 10 - 5 - 5 - 30 = 35
}

TEST(TLSAuditServer, TLS13OnlyListsTheThreeSuites) {
  Certs c;
  SServer s({"-cert", c.good.certFile, "-key", c.good.keyFile, "-tls1_3"});
  ASSERT_TRUE(s.ready());
  TLSAuditResult r = runTLSAudit("localhost:" + std::to_string(s.port()), 443,
                                 quickConfig(c.ca.caFile(), "https://127.0.0.1:1/"));
  EXPECT_FALSE(r.ProtoSupport.TLS12);
  EXPECT_TRUE(r.ProtoSupport.TLS13);
  ASSERT_EQ(r.CipherSuites.size(), 3u);
  for (const auto& ci : r.CipherSuites) {
    EXPECT_EQ(ci.TLSVer, "TLS 1.3");
    EXPECT_EQ(ci.Strength, "strong");
    EXPECT_TRUE(ci.PFS);
    EXPECT_TRUE(ci.AEAD);
  }
  EXPECT_TRUE(r.ChainTrusted);
  EXPECT_EQ(ids(r.Vulnerabilities), (std::vector<std::string>{"HSTS_MISSING"}));
}

TEST(TLSAuditServer, TLS13SuitesAreEachProbed) {
  Certs c;
  SServer s({"-cert", c.good.certFile, "-key", c.good.keyFile, "-tls1_3", "-ciphersuites",
             "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_CCM_SHA256"});
  ASSERT_TRUE(s.ready());
  TLSAuditConfig cfg;
  auto list = enumCipherSuitesTLS13("localhost", s.port(), cfg);
  std::vector<std::uint16_t> got;
  for (const auto& ci : list) got.push_back(ci.ID);
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x1303, 0x1304}));
}

TEST(TLSAuditServer, CertificateProblems) {
  Certs c;
  testing::KeyCert self = c.ca.issue({"localhost"}, 400, true);
  testing::KeyCert expired = c.ca.issue({"localhost"}, -2);
  testing::KeyCert soon = c.ca.issue({"localhost"}, 3);
  struct Case {
    const char* name;
    testing::KeyCert* kc;
    std::vector<std::string> certIDs;
    bool selfSigned;
  } cases[] = {
      {"self-signed", &self, {"CERT_SELF_SIGNED"}, true},
      {"expired", &expired, {"CERT_EXPIRED", "CERT_NOT_TRUSTED"}, false},
      {"expiring in 3 days", &soon, {"CERT_EXPIRING_SOON"}, false},
  };
  for (const auto& k : cases) {
    SServer s({"-cert", k.kc->certFile, "-key", k.kc->keyFile});
    ASSERT_TRUE(s.ready()) << k.name;
    TLSAuditConfig cfg = quickConfig(c.ca.caFile(), "https://127.0.0.1:1/");
    TLSAuditResult r = runTLSAudit("localhost:" + std::to_string(s.port()), 443, cfg);
    EXPECT_EQ(r.Cert.SelfSigned, k.selfSigned) << k.name;
    std::vector<std::string> certIDs;
    for (const auto& v : r.Vulnerabilities)
      if (v.ID.rfind("CERT_", 0) == 0) certIDs.push_back(v.ID);
    EXPECT_EQ(certIDs, k.certIDs) << k.name;
    if (k.kc == &soon) {
      EXPECT_TRUE(r.ChainTrusted);
      EXPECT_GE(r.Cert.DaysToExpiry, 2);
      EXPECT_LE(r.Cert.DaysToExpiry, 3);
    } else {
      EXPECT_FALSE(r.ChainTrusted) << k.name;
      EXPECT_EQ(r.ChainError.rfind("x509: ", 0), 0u) << r.ChainError;
    }
    if (k.kc == &expired) {
      EXPECT_EQ(r.Cert.DaysToExpiry, -2);
    }
  }
}

TEST(TLSAuditServer, WeakRSAKeyAndNoCommonName) {
  TestCA ca;
  std::string key = ca.dir() + "/rsa1024.key", crt = ca.dir() + "/rsa1024.crt";
  ASSERT_TRUE(testing::runQuiet({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", key, "-out",
                                 crt, "-days", "400", "-subj", "/O=Sem CN", "-addext", "subjectAltName=DNS:localhost"}));
  SServer s({"-cert", crt, "-key", key, "-cipher", "DEFAULT:@SECLEVEL=0"});
  ASSERT_TRUE(s.ready());
  TLSAuditResult r = runTLSAudit("localhost:" + std::to_string(s.port()), 443,
                                 quickConfig(ca.caFile(), "https://127.0.0.1:1/"));
  EXPECT_TRUE(r.ProtoSupport.TLS12);
  EXPECT_EQ(r.Cert.Subject, "O=Sem CN");
  EXPECT_EQ(r.Cert.PublicKeyAlgo, "RSA");
  EXPECT_EQ(r.Cert.PublicKeyBits, 1024);
  EXPECT_EQ(r.Cert.SignatureAlgo, "SHA256-RSA");
  bool weak = false;
  for (const auto& v : r.Vulnerabilities) weak = weak || v.ID == "CERT_WEAK_KEY";
  EXPECT_TRUE(weak);
  // RSA key exchange suites are served by this key.
  bool rsaKx = false;
  for (const auto& ci : r.CipherSuites) rsaKx = rsaKx || ci.ID == 0x002F;
  EXPECT_TRUE(rsaKx);
}

// A responder of our own: reads a ClientHello and answers with whatever
// `reply` makes of the offered suite.
struct HelloResponder {
  explicit HelloResponder(std::function<std::string(const std::vector<std::uint16_t>&)> reply)
      : server([reply](Peer& p) {
          std::string got;
          while (got.size() < 5 || got.size() < 5 + ((static_cast<size_t>(static_cast<unsigned char>(got[3])) << 8) |
                                                     static_cast<size_t>(static_cast<unsigned char>(got[4])))) {
            std::string more = p.readRaw(4096);
            if (more.empty()) return;
            got += more;
          }
          std::string out = reply(offeredSuites(got));
          if (out == "SILENT") {
            p.readRaw(1);  // wait for the client to give up
            return;
          }
          p.send(out);
        }) {}
  TCPServer server;
};

// A server that picks, by its own preference, the first suite of its list
// that the client offered, as servers do.
std::string pickFrom(const std::vector<std::uint16_t>& prefs, const std::vector<std::uint16_t>& offered) {
  for (std::uint16_t p : prefs)
    if (std::find(offered.begin(), offered.end(), p) != offered.end()) return record(0x16, serverHello(0x0303, p));
  return record(0x15, std::string("\x02\x28", 2));  // handshake_failure
}

TEST(TLSAuditSuites, OwnResponderProvesRC4And3DESRows) {
  // Accepted suites the system's TLS library cannot offer: RC4, 3DES, an
  // export and an anonymous one. Table suites come first in table order.
  const std::vector<std::uint16_t> prefs = {0x0018, 0xC012, 0x0003, 0x000A, 0x0005};
  std::atomic<int> connections{0};
  HelloResponder resp([&](const std::vector<std::uint16_t>& offered) {
    ++connections;
    return pickFrom(prefs, offered);
  });
  TLSAuditConfig cfg;
  auto list = enumCipherSuitesTLS12("127.0.0.1", resp.server.port(), cfg);
  std::vector<std::string> names;
  for (const auto& ci : list) names.push_back(ci.Name + "/" + ci.Strength);
  EXPECT_EQ(names, (std::vector<std::string>{"TLS_RSA_WITH_RC4_128_SHA/insecure",
                                             "TLS_RSA_WITH_3DES_EDE_CBC_SHA/insecure",
                                             "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA/insecure",
                                             "TLS_RSA_EXPORT_WITH_RC4_40_MD5/insecure",
                                             "TLS_DH_anon_WITH_RC4_128_MD5/insecure"}));
  // One per accepted suite plus one refusal for each of the three
  // key-exchange families scanned side by side.
  EXPECT_EQ(connections.load(), 5 + 3);
}

TEST(TLSAuditSuites, ScanStopsOnAnswersThatAreNoAcceptance) {
  struct Case {
    const char* name;
    std::function<std::string(const std::vector<std::uint16_t>&)> reply;
    std::vector<std::uint16_t> want;
  } cases[] = {
      // A suite never offered would otherwise be "accepted" forever.
      {"suite not offered", [](const std::vector<std::uint16_t>&) { return record(0x16, serverHello(0x0303, 0x1301)); },
       {}},
      {"older version", [](const std::vector<std::uint16_t>& o) { return record(0x16, serverHello(0x0301, o[0])); }, {}},
      {"garbage", [](const std::vector<std::uint16_t>&) { return std::string("HTTP/1.1 400 Bad Request\r\n\r\n"); }, {}},
      {"first two then refuses",
       [](const std::vector<std::uint16_t>& o) { return pickFrom({0xC02F, 0x009C}, o); },
       {0xC02F, 0x009C}},
  };
  for (const auto& c : cases) {
    HelloResponder resp(c.reply);
    auto got = scanSuites("127.0.0.1", resp.server.port(), tlshello::kTLS12, {0x009C, 0xC02F, 0xC030}, 500ms);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

using Offer = std::vector<std::uint16_t>;

TEST(TLSAuditSuites, HostileRepliesAreNotAccepted) {
  struct Case {
    const char* name;
    std::function<std::string(const Offer&)> reply;
  } cases[] = {
      {"another suite", [](const Offer&) { return record(0x16, serverHello(0x0303, 0xC030)); }},
      {"TLS 1.0 server hello", [](const Offer& o) { return record(0x16, serverHello(0x0301, o.at(0))); }},
      {"garbage", [](const Offer&) { return std::string("SSH-2.0-OpenSSH_9.2\r\n"); }},
      {"truncated then close",
       [](const Offer& o) {
         std::string r = record(0x16, serverHello(0x0303, o.at(0)));
         return r.substr(0, r.size() / 2);
       }},
      {"huge length", [](const Offer&) { return std::string("\x16\x03\x03\xff\xff", 5) + std::string(100, 'x'); }},
      {"close", [](const Offer&) { return std::string(); }},
      {"never speaks", [](const Offer&) { return std::string("SILENT"); }},
  };
  for (const auto& c : cases) {
    HelloResponder resp(c.reply);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(probeSingleSuite("127.0.0.1", resp.server.port(), 0xC02F, 300ms)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << c.name;
  }
}

TEST(TLSAuditRun, UnreachableAndEmptyHost) {
  TLSAuditResult empty = runTLSAudit("  https:// ", 443, TLSAuditConfig{});
  EXPECT_EQ(empty.Error, "host vazio");
  EXPECT_FALSE(empty.Reachable);
  EXPECT_EQ(empty.OverallGrade, "");

  int port = testing::freeLoopbackPort();
  TLSAuditResult r = runTLSAudit("127.0.0.1:" + std::to_string(port), 443, TLSAuditConfig{});
  EXPECT_EQ(r.Error, "TCP unreachable: connection refused");
  EXPECT_FALSE(r.Reachable);
  EXPECT_EQ(r.OverallGrade, "");
  EXPECT_TRUE(r.Vulnerabilities.empty());
}

TEST(TLSAuditRun, PortWithoutTLSGetsNoGrade) {
  struct Case {
    const char* name;
    TCPServer::Handler handler;
  } cases[] = {
      {"silent",
       [](Peer& p) {
         while (!p.readRaw(1 << 16).empty()) {
         }
       }},
      {"garbage", [](Peer& p) { p.send("SSH-2.0-OpenSSH_9.2\r\n" + std::string(300, 'x')); }},
      {"closes", [](Peer&) {}},
      {"alerts to every hello", [](Peer& p) { p.send(record(0x15, std::string("\x02\x46", 2))); }},
  };
  for (const auto& c : cases) {
    TCPServer srv(c.handler);
    // The default limits: every handshake is bounded, and the four version
    // probes run together, so silence costs one limit, not dozens.
    TLSAuditResult r = runTLSAudit("127.0.0.1:" + std::to_string(srv.port()), 443, TLSAuditConfig{});
    EXPECT_TRUE(r.Reachable) << c.name;
    EXPECT_EQ(r.Error, "nenhum serviço TLS respondeu na porta " + std::to_string(srv.port())) << c.name;
    EXPECT_EQ(r.OverallGrade, "") << c.name;
    EXPECT_TRUE(r.Vulnerabilities.empty()) << c.name;
    EXPECT_TRUE(r.CipherSuites.empty()) << c.name;
    EXPECT_EQ(r.Cert.Subject, "") << c.name;
    EXPECT_LT(r.DurationMs, 10'000) << c.name;
  }
}

// RSA certificates made with the openssl tool under a CA of its own: the
// weak keys and digests a test CA of ours would never issue.
struct RSALab {
  TestCA dirOwner;  // only for its temporary directory
  std::string dir = dirOwner.dir() + "/rsa";
  std::string caFile = dir + "/ca.pem";
  RSALab() {
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(testing::runQuiet({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                   dir + "/ca.key", "-out", caFile, "-days", "3650", "-subj", "/CN=Lab Root"}));
    std::ofstream(dir + "/leaf.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  }
  // Returns {cert, key}.
  std::pair<std::string, std::string> leaf(const std::string& name, int bits, int days, const std::string& digest) {
    std::string key = dir + "/" + name + ".key", csr = dir + "/" + name + ".csr", crt = dir + "/" + name + ".pem";
    EXPECT_TRUE(testing::runQuiet({"openssl", "req", "-newkey", "rsa:" + std::to_string(bits), "-nodes", "-keyout",
                                   key, "-out", csr, "-subj", "/CN=localhost"}));
    EXPECT_TRUE(testing::runQuiet({"openssl", "x509", "-req", "-in", csr, "-CA", caFile, "-CAkey", dir + "/ca.key",
                                   "-CAcreateserial", "-out", crt, "-days", std::to_string(days), "-" + digest,
                                   "-extfile", dir + "/leaf.ext"}));
    return {crt, key};
  }
};

TEST(TLSAuditServer, OldProtocolsOnlyStillShowTheCertificate) {
  RSALab lab;
  auto [crt, key] = lab.leaf("expired", 2048, -1, "sha256");
  SServer s({"-cert", crt, "-key", key, "-cipher", "ALL:@SECLEVEL=0", "-no_tls1_2", "-no_tls1_3"});
  ASSERT_TRUE(s.ready());
  TLSAuditResult r = runTLSAudit("localhost:" + std::to_string(s.port()), 443,
                                 quickConfig(lab.caFile, "https://127.0.0.1:1/"));
  EXPECT_TRUE(r.ProtoSupport.TLS10);
  EXPECT_TRUE(r.ProtoSupport.TLS11);
  EXPECT_FALSE(r.ProtoSupport.TLS12);
  EXPECT_EQ(r.Cert.Subject, "CN=localhost");
  EXPECT_EQ(r.Cert.DaysToExpiry, -1);
  EXPECT_FALSE(r.ChainTrusted);
  EXPECT_EQ(r.ChainError, "x509: certificate has expired");
  std::vector<std::string> got = ids(r.Vulnerabilities);
  EXPECT_EQ(got, (std::vector<std::string>{"CERT_EXPIRED", "CERT_NOT_TRUSTED", "BEAST", "OBSOLETE_TLS11", "NO_AEAD",
                                           "HSTS_MISSING"}));
  EXPECT_EQ(r.OverallGrade, "F");
}

TEST(TLSAuditServer, OneTrustVerdictUnderTheSystemPolicy) {
  // The verifying handshake refuses these leaves at the default security
  // level; the explicit verification after it must not call them trusted.
  RSALab lab;
  struct Case {
    const char* name;
    int bits;
    const char* digest;
    const char* error;
  } cases[] = {
      {"sha1 signature", 2048, "sha1", "x509: CA signature digest algorithm too weak"},
      {"rsa 1024", 1024, "sha256", "x509: EE certificate key too weak"},
      {"sound", 2048, "sha256", ""},
  };
  for (const auto& c : cases) {
    auto [crt, key] = lab.leaf(std::string("leaf") + std::to_string(c.bits) + c.digest, c.bits, 400, c.digest);
    SServer s({"-cert", crt, "-key", key, "-cipher", "DEFAULT:@SECLEVEL=0"});
    ASSERT_TRUE(s.ready()) << c.name;
    CertChainResult chain = fetchCertChain("localhost", s.port(), quickConfig(lab.caFile, ""));
    ASSERT_TRUE(chain.leaf) << c.name;
    EXPECT_EQ(chain.trusted, std::string(c.error).empty()) << c.name;
    EXPECT_EQ(chain.error, c.error) << c.name;
  }
}

TEST(TLSAuditServer, ClientCertificateRequiredStillCountsTheVersion) {
  RSALab lab;
  auto [crt, key] = lab.leaf("good", 2048, 400, "sha256");
  for (bool tls13 : {true, false}) {
    std::vector<std::string> args = {"-cert", crt, "-key", key, "-Verify", "1", "-CAfile", lab.caFile};
    if (!tls13) args.push_back("-no_tls1_3");
    SServer s(args);
    ASSERT_TRUE(s.ready());
    TLSAuditResult r = runTLSAudit("localhost:" + std::to_string(s.port()), 443,
                                   quickConfig(lab.caFile, "https://127.0.0.1:1/"));
    EXPECT_TRUE(r.ProtoSupport.TLS12) << tls13;
    EXPECT_EQ(r.ProtoSupport.TLS13, tls13);
    bool tls12Suite = false;
    for (const auto& ci : r.CipherSuites) tls12Suite = tls12Suite || ci.TLSVer == "TLS 1.2";
    EXPECT_TRUE(tls12Suite) << tls13;
    EXPECT_EQ(r.Cert.Subject, "CN=localhost") << tls13;
    EXPECT_TRUE(r.ChainTrusted) << tls13 << " " << r.ChainError;
    EXPECT_NE(r.OverallGrade, "");
  }
}

TEST(TLSAuditServer, DHEOnlyServerHasEverySuiteFound) {
  RSALab lab;
  auto [crt, key] = lab.leaf("dhe", 2048, 400, "sha256");
  SServer s({"-cert", crt, "-key", key, "-no_tls1_3", "-cipher",
             "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-SHA256:DHE-RSA-CHACHA20-POLY1305:DHE-RSA-CAMELLIA128-SHA"});
  ASSERT_TRUE(s.ready());
  auto list = enumCipherSuitesTLS12("localhost", s.port(), TLSAuditConfig{});
  std::vector<std::uint16_t> got;
  for (const auto& ci : list) got.push_back(ci.ID);
  // None is in the 19-row table: all of them in IANA order.
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x0045, 0x006B, 0x009E, 0xCCAA}));
  for (const auto& ci : list) EXPECT_TRUE(ci.PFS) << ci.Name;
}

TEST(TLSAuditServer, HSTSIsReadFromTheAuditedPort) {
  Certs c;
  // Like openssl s_server -www, this server gives HEAD no answer; the
  // header comes with its answer to GET, whose page is not read.
  HttpServer https([](const HttpRequest& q) {
    HttpReply r;
    r.hangup = q.method != "GET";
    r.headers = {{"Strict-Transport-Security", "max-age=63072000"}};
    r.body = std::string(1 << 20, 'x');
    return r;
  }, &c.good);
  TLSAuditConfig cfg;
  cfg.caFile = c.ca.caFile();
  TLSAuditResult r = runTLSAudit("localhost:" + std::to_string(https.port()), 443, cfg);
  EXPECT_TRUE(r.HSTS.Present);
  EXPECT_EQ(r.HSTS.MaxAgeSeconds, 63072000);
  ASSERT_EQ(https.requests().size(), 1u);
  EXPECT_EQ(https.requests()[0].method, "GET");
}

TEST(TLSAuditRun, IPv6LoopbackWithBrackets) {
  Certs c;
  testing::KeyCert v6 = c.ca.issue({"::1"}, 400);
  HttpServer https([](const HttpRequest&) { return HttpReply{}; }, &v6, "::1");
  TLSAuditConfig cfg;
  cfg.caFile = c.ca.caFile();
  cfg.hstsURL = https.url("/");
  TLSAuditResult r = runTLSAudit("https://[::1]:" + std::to_string(https.port()) + "/", 443, cfg);
  EXPECT_EQ(r.Host, "::1");
  EXPECT_TRUE(r.Reachable) << r.Error;
  EXPECT_TRUE(r.ChainTrusted) << r.ChainError;
}

}  // namespace
}  // namespace corvane
