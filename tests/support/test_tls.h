// A throw-away certificate authority for tests: a CA certificate written to
// a temp file (point SSL_CERT_FILE or a probe's trust store at it) and
// server certificates signed by it for the names a test needs.
#pragma once

#include <string>
#include <vector>

namespace corvane::testing {

struct KeyCert {
  std::string keyPem;
  std::string certPem;
  std::string keyFile;   // written under the CA's directory
  std::string certFile;  // leaf followed by nothing else
};

class TestCA {
 public:
  TestCA();  // creates a temp dir with ca.pem
  ~TestCA();
  const std::string& caFile() const { return caFile_; }
  const std::string& dir() const { return dir_; }
  // A leaf for the DNS names / IP literals given (first one is the CN).
  // validDays may be negative for an expired certificate. extraSeconds
  // moves the end of validity further (a leaf "valid for 7 days" read a
  // moment later has 6.99 days left). ocspURL, when set, goes into the
  // authority information access as the OCSP responder.
  KeyCert issue(const std::vector<std::string>& names, int validDays = 30, bool selfSigned = false,
                const std::string& ocspURL = "", long extraSeconds = 0);

 private:
  std::string dir_;
  std::string caFile_;
  void* caKey_ = nullptr;   // EVP_PKEY*
  void* caCert_ = nullptr;  // X509*
  int serial_ = 1;
};

}  // namespace corvane::testing
