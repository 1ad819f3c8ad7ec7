#include "support/test_tls.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace corvane::testing {

namespace {

EVP_PKEY* newKey() {
  EVP_PKEY* k = EVP_EC_gen("P-256");
  if (!k) throw std::runtime_error("EVP_EC_gen");
  return k;
}

std::string pemCert(X509* c) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, c);
  char* p;
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

std::string pemKey(EVP_PKEY* k) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* p;
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ex = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ex) throw std::runtime_error("extension");
  X509_add_ext(cert, ex, -1);
  X509_EXTENSION_free(ex);
}

X509* makeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, int serial, int days,
               bool ca) {
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  if (days >= 0) {
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(days) * 86400);
  } else {
    X509_gmtime_adj(X509_getm_notBefore(c), static_cast<long>(days - 30) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(days) * 86400);
  }
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Corvane Test"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : c;
  if (ca) {
    addExt(c, iss, NID_basic_constraints, "critical,CA:TRUE");
    addExt(c, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExt(c, iss, NID_basic_constraints, "CA:FALSE");
  }
  addExt(c, iss, NID_subject_key_identifier, "hash");
  X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256());
  return c;
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

}  // namespace

TestCA::TestCA() {
  char tmpl[] = "/tmp/corvane-ca-XXXXXX";
  dir_ = mkdtemp(tmpl);
  EVP_PKEY* k = newKey();
  X509* c = makeCert(k, "Corvane Test Root", nullptr, nullptr, serial_++, 3650, true);
  caKey_ = k;
  caCert_ = c;
  caFile_ = dir_ + "/ca.pem";
  writeFile(caFile_, pemCert(c));
}

TestCA::~TestCA() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(caKey_));
  X509_free(static_cast<X509*>(caCert_));
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

KeyCert TestCA::issue(const std::vector<std::string>& names, int validDays, bool selfSigned,
                      const std::string& ocspURL, long extraSeconds) {
  EVP_PKEY* k = newKey();
  std::string cn = names.empty() ? "localhost" : names[0];
  X509* issuer = selfSigned ? nullptr : static_cast<X509*>(caCert_);
  EVP_PKEY* issuerKey = selfSigned ? nullptr : static_cast<EVP_PKEY*>(caKey_);
  X509* c = X509_new();
  X509_free(c);
  c = makeCert(k, cn, issuer, issuerKey, serial_++, validDays, false);
  if (!names.empty()) {
    std::string san;
    for (const auto& n : names) {
      unsigned char buf[16];
      bool ip = inet_pton(AF_INET, n.c_str(), buf) == 1 || inet_pton(AF_INET6, n.c_str(), buf) == 1;
      if (!san.empty()) san += ",";
      san += (ip ? "IP:" : "DNS:") + n;
    }
    addExt(c, issuer ? issuer : c, NID_subject_alt_name, san.c_str());
  }
  if (extraSeconds != 0)
    X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(validDays) * 86400 + extraSeconds);
  if (!ocspURL.empty()) addExt(c, issuer ? issuer : c, NID_info_access, ("OCSP;URI:" + ocspURL).c_str());
  X509_sign(c, issuerKey ? issuerKey : k, EVP_sha256());
  KeyCert kc;
  kc.keyPem = pemKey(k);
  kc.certPem = pemCert(c);
  std::string base = dir_ + "/leaf" + std::to_string(serial_);
  kc.keyFile = base + ".key";
  kc.certFile = base + ".crt";
  writeFile(kc.keyFile, kc.keyPem);
  writeFile(kc.certFile, kc.certPem);
  EVP_PKEY_free(k);
  X509_free(c);
  return kc;
}

}  // namespace corvane::testing
