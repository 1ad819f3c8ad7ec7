// Result records of the TLS audit of the host named with -url, and the
// vulnerabilities derived from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Protocol versions the server accepted, each probed on its own.
struct ProtoSupport {
  bool SSL30 = false;  // never probed, always false
  bool TLS10 = false;
  bool TLS11 = false;
  bool TLS12 = false;
  bool TLS13 = false;
};

// One accepted cipher suite with its classification by name.
struct CipherInfo {
  std::uint16_t ID = 0;  // IANA cipher suite number
  std::string Name;
  std::string TLSVer;    // "TLS 1.2" or "TLS 1.3"
  std::string Strength;  // "strong", "medium", "weak" or "insecure"
  bool PFS = false;
  bool AEAD = false;
};

// Summary of one certificate of the server's chain.
struct CertInfo {
  std::string Subject;  // one-line distinguished name (RFC 2253 style)
  std::string Issuer;
  std::string NotBefore;  // UTC, YYYY-MM-DDTHH:MM:SSZ
  std::string NotAfter;
  int DaysToExpiry = 0;  // truncated toward zero; negative once expired
  std::string SignatureAlgo;
  std::string PublicKeyAlgo;
  int PublicKeyBits = 0;  // RSA modulus length; 0 for other key types
  std::vector<std::string> SANs;  // DNS names, leaf only
  bool IsCA = false;
  bool SelfSigned = false;  // subject text == issuer text
};

// The Strict-Transport-Security header as received.
struct HSTSInfo {
  bool Present = false;
  long long MaxAgeSeconds = 0;  // 0 when absent or not a plain integer (64-bit: any header value fits)
  bool IncludeSubdomains = false;
  bool Preload = false;
  std::string HeaderRaw;
};

// One weakness found by the audit, with the value that triggered it.
struct Vulnerability {
  std::string ID;
  std::string Severity;  // "CRITICO", "ALERTA" or "AVISO"
  std::string Description;
  std::string Evidence;
};

// The whole TLS audit of one host and port.
struct TLSAuditResult {
  std::string Host;  // no scheme, path, port or IPv6 brackets
  int Port = 0;
  bool Reachable = false;  // the TCP pre-check connected
  // Qualified: the field carries the same name as its type.
  corvane::ProtoSupport ProtoSupport;
  std::vector<CipherInfo> CipherSuites;  // TLS 1.2 in table order, then TLS 1.3
  CertInfo Cert;                         // all empty when no leaf was obtained
  std::vector<CertInfo> Chain;           // certificates after the leaf, as sent
  bool ChainTrusted = false;
  std::string ChainError;
  HSTSInfo HSTS;
  std::vector<Vulnerability> Vulnerabilities;
  std::string OverallGrade;  // empty when the host was not reachable
  long long DurationMs = 0;
  std::string Error;
};

void writeValue(json::Writer& w, const ProtoSupport& v);
void writeValue(json::Writer& w, const CipherInfo& v);
void writeValue(json::Writer& w, const CertInfo& v);
void writeValue(json::Writer& w, const HSTSInfo& v);
void writeValue(json::Writer& w, const Vulnerability& v);
void writeValue(json::Writer& w, const TLSAuditResult& v);

}  // namespace corvane
