// A server's certificate (DER as it comes off the wire, or PEM) through
// the TLS audit's rendering: names, validity times, signature and key
// algorithms, then grading, the report section and the JSON record. The
// mail probes render their peers' certificates with the same functions.
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json_read.h"
#include "base/json_writer.h"
#include "collect/audit/tlsaudit.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
int num(const std::string& s, size_t at, size_t n) { return std::stoi(s.substr(at, n)); }

// "" or YYYY-MM-DDTHH:MM:SSZ with every field in its range.
void checkTime(const std::string& t) {
  if (t.empty()) return;
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  if (t.size() != shape.size()) __builtin_trap();
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !isDigit(t[i]) : t[i] != shape[i]) __builtin_trap();
  int mon = num(t, 5, 2), day = num(t, 8, 2), h = num(t, 11, 2), m = num(t, 14, 2), s = num(t, 17, 2);
  if (mon < 1 || mon > 12 || day < 1 || day > 31 || h > 23 || m > 59 || s > 60) __builtin_trap();
}

// RFC 2253 escaping leaves no control character in a rendered name, so it
// stays one line in the report.
void checkName(const std::string& n) {
  for (unsigned char c : n)
    if (c < 0x20) __builtin_trap();
}

void checkCert(const corvane::CertInfo& c, bool withSANs) {
  checkName(c.Subject);
  checkName(c.Issuer);
  checkTime(c.NotBefore);
  checkTime(c.NotAfter);
  if (c.SelfSigned != (c.Subject == c.Issuer)) __builtin_trap();
  if (c.SignatureAlgo.empty()) __builtin_trap();
  if (c.PublicKeyBits < 0 || (c.PublicKeyBits != 0 && c.PublicKeyAlgo != "RSA")) __builtin_trap();
  if (!withSANs && !c.SANs.empty()) __builtin_trap();
  // Days to expiry follow the end of validity: none without one, and a
  // certificate that ended before 1990 or ends after 2200 is clearly on
  // one side of today.
  if (c.NotAfter.empty() && c.DaysToExpiry != 0) __builtin_trap();
  if (!c.NotAfter.empty()) {
    int year = num(c.NotAfter, 0, 4);
    if ((year < 1990 && c.DaysToExpiry >= 0) || (year > 2200 && c.DaysToExpiry <= 0)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const unsigned char* p = data;
  X509* raw = d2i_X509(nullptr, &p, static_cast<long>(size));
  if (!raw) {
    BIO* b = BIO_new_mem_buf(data, static_cast<int>(size));
    raw = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
    BIO_free(b);
  }
  if (!raw) return 0;
  X509Ptr x = adoptX509(raw);

  TLSAuditResult r;
  r.Host = "cert.example.test";
  r.Port = 443;
  r.Reachable = true;
  r.Cert = makeCertInfo(x.get(), true);
  r.Chain.push_back(makeCertInfo(x.get(), false));
  checkCert(r.Cert, true);
  checkCert(r.Chain[0], false);
  // The same certificate renders the same, as leaf or in the chain.
  const CertInfo &a = r.Cert, &b = r.Chain[0];
  if (a.Subject != b.Subject || a.Issuer != b.Issuer || a.NotBefore != b.NotBefore || a.NotAfter != b.NotAfter ||
      a.SignatureAlgo != b.SignatureAlgo || a.PublicKeyAlgo != b.PublicKeyAlgo || a.PublicKeyBits != b.PublicKeyBits)
    __builtin_trap();

  r.Vulnerabilities = computeVulns(r);
  r.OverallGrade = computeGrade(r.Vulnerabilities, false);
  if (r.OverallGrade.empty()) __builtin_trap();
  txtFormatter f;
  writeTLSAuditSection(f, r);
  // The record's JSON stays valid whatever bytes the names carry.
  nlohmann::json back;
  if (!jsonread::decode(toJSON(r, 0), back).empty()) __builtin_trap();
  return 0;
}
