// Internals of the TLS audit, exposed for tests: every network step takes
// the host and port to dial and a config whose trust store, HSTS URL and
// limits tests can point at loopback servers of their own.
#pragma once

#include <openssl/x509.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/tlsaudit.h"

namespace corvane {

using namespace std::chrono_literals;

struct TLSAuditConfig {
  std::string caFile;   // "" = system trust store (SSL_CERT_FILE / SSL_CERT_DIR honoured)
  std::string hstsURL;  // "" = "https://" + host on the default port
  Duration preCheck = 500ms;
  Duration versionProbe = 3s;
  Duration suiteProbe = 2s;
  Duration certProbe = 3s;
  Duration hsts = 5s;
};

struct SuiteEntry {
  std::uint16_t id;
  const char* name;
};
extern const std::vector<SuiteEntry> tls12CipherSuites;
extern const std::vector<SuiteEntry> tls13Suites;

// The -url text reduced to host and port (scheme, path, query, fragment
// and IPv6 brackets removed; a numeric port part replaces `port`).
struct AuditTarget {
  std::string host;
  int port = 443;
};
AuditTarget cleanAuditHost(const std::string& text, int port);

TLSAuditResult runTLSAudit(const std::string& host, int port, const TLSAuditConfig& cfg);

ProtoSupport probeProtoSupport(const std::string& host, int port, const TLSAuditConfig& cfg);
std::vector<CipherInfo> enumCipherSuitesTLS12(const std::string& host, int port, const TLSAuditConfig& cfg);
// True when a ServerHello selecting exactly `suite` came back.
bool probeSingleSuite(const std::string& host, int port, std::uint16_t suite, Duration limit);
CipherInfo cipherInfoFromID(std::uint16_t id, const std::string& version);

using X509Ptr = std::shared_ptr<X509>;
X509Ptr adoptX509(X509* x);  // takes ownership

struct CertChainResult {
  X509Ptr leaf;  // null when none was obtained
  std::vector<X509Ptr> rest;
  bool trusted = false;
  std::string error;
};
CertChainResult fetchCertChain(const std::string& host, int port, const TLSAuditConfig& cfg);
CertInfo makeCertInfo(X509* cert, bool withSANs);
// Names in the one-line form (CN=...,O=...,C=...); UTC RFC 3339 times.
std::string x509NameText(X509_NAME* n);
std::string asn1TimeText(const ASN1_TIME* t);
// Whole days until `t` (hours / 24, truncated toward zero).
int daysUntil(const ASN1_TIME* t);

HSTSInfo fetchHSTS(const std::string& host, const TLSAuditConfig& cfg);
HSTSInfo parseHSTS(const std::string& value);

std::vector<Vulnerability> computeVulns(const TLSAuditResult& r);
std::string computeGrade(const std::vector<Vulnerability>& vulns, bool hstsPresent);

}  // namespace corvane
