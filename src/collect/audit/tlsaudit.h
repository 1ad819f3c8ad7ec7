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

#include "collect/audit/tlshello.h"
#include "model/tlsaudit.h"

namespace corvane {

using namespace std::chrono_literals;

struct TLSAuditConfig {
  std::string caFile;   // "" = system trust store (SSL_CERT_FILE / SSL_CERT_DIR honoured)
  std::string hstsURL;  // "" = the audited service itself: "https://" + host and port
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
// Everything the scans offer: the TLS 1.2 suites of every key exchange in
// IANA order (a superset of tls12CipherSuites), and the five TLS 1.3 suites.
extern const std::vector<SuiteEntry> tls12AllSuites;
extern const std::vector<SuiteEntry> tls13AllSuites;

// The -url text reduced to host and port (scheme, path, query, fragment
// and IPv6 brackets removed; a numeric port part replaces `port`).
struct AuditTarget {
  std::string host;
  int port = 443;
};
AuditTarget cleanAuditHost(const std::string& text, int port);

TLSAuditResult runTLSAudit(const std::string& host, int port, const TLSAuditConfig& cfg);

// One raw exchange: our ClientHello, then the server's first handshake
// message, read until the limit. A refused or silent connection, or bytes
// that are not TLS, give a reply that is no ServerHello.
tlshello::Reply helloExchange(const std::string& host, int port, const tlshello::HelloOptions& hello, Duration limit);

// The four versions, each offered alone in a hello of our own; a ServerHello
// of that version counts, whatever the server asks for after it.
ProtoSupport probeProtoSupport(const std::string& host, int port, const TLSAuditConfig& cfg);
// The scanners' enumeration: offer every candidate, take the suite the
// server picks out of the list, offer the rest again, until the server
// refuses. One connection per accepted suite plus one. Accepted suites in
// the order found.
std::vector<std::uint16_t> scanSuites(const std::string& host, int port, std::uint16_t version,
                                      std::vector<std::uint16_t> candidates, Duration limit);
// Accepted TLS 1.2 suites: the 19 table suites first in table order, then
// the others in IANA order. One scan per key-exchange family, side by side.
std::vector<CipherInfo> enumCipherSuitesTLS12(const std::string& host, int port, const TLSAuditConfig& cfg);
// Accepted TLS 1.3 suites, in table order.
std::vector<CipherInfo> enumCipherSuitesTLS13(const std::string& host, int port, const TLSAuditConfig& cfg);
// True when a ServerHello selecting exactly `suite` came back.
bool probeSingleSuite(const std::string& host, int port, std::uint16_t suite, Duration limit);
// Name and classification. Every TLS 1.3 suite is forward secret and AEAD;
// anonymous key exchange is insecure like NULL and EXPORT.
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

HSTSInfo fetchHSTS(const std::string& host, int port, const TLSAuditConfig& cfg);
HSTSInfo parseHSTS(const std::string& value);

std::vector<Vulnerability> computeVulns(const TLSAuditResult& r);
std::string computeGrade(const std::vector<Vulnerability>& vulns, bool hstsPresent);

}  // namespace corvane
