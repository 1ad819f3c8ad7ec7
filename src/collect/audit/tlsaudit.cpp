#include "collect/audit/tlsaudit.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <thread>

#include "net/http.h"
#include "base/text.h"
#include "collect/cmd.h"
#include "collect/audit/protocols.h"
#include "collect/audit/tlsconn.h"
#include "collect/audit/tlshello.h"

namespace corvane {

const std::vector<SuiteEntry> tls12CipherSuites = {
    {0x0005, "TLS_RSA_WITH_RC4_128_SHA"},
    {0x000A, "TLS_RSA_WITH_3DES_EDE_CBC_SHA"},
    {0x002F, "TLS_RSA_WITH_AES_128_CBC_SHA"},
    {0x0035, "TLS_RSA_WITH_AES_256_CBC_SHA"},
    {0x009C, "TLS_RSA_WITH_AES_128_GCM_SHA256"},
    {0x009D, "TLS_RSA_WITH_AES_256_GCM_SHA384"},
    {0xC007, "TLS_ECDHE_ECDSA_WITH_RC4_128_SHA"},
    {0xC009, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA"},
    {0xC00A, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA"},
    {0xC011, "TLS_ECDHE_RSA_WITH_RC4_128_SHA"},
    {0xC012, "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA"},
    {0xC013, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA"},
    {0xC014, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA"},
    {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
    {0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
    {0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
    {0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"},
    {0xCCA8, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
    {0xCCA9, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256"},
};

const std::vector<SuiteEntry> tls13Suites = {
    {0x1301, "TLS_AES_128_GCM_SHA256"},
    {0x1302, "TLS_AES_256_GCM_SHA384"},
    {0x1303, "TLS_CHACHA20_POLY1305_SHA256"},
};

namespace {

long long elapsedMs(net::Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(net::Clock::now() - start).count();
}

// Go's strconv.Atoi: optional sign, decimal digits only, 64-bit range.
bool parseInt(const std::string& s, long long& out) {
  if (s.empty()) return false;
  size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  out = v;
  return true;
}

// net.SplitHostPort: "host:port" or "[v6]:port"; fails on a bare IPv6
// address ("too many colons") and on a text without a port.
bool splitHostPort(const std::string& s, std::string& host, std::string& port) {
  if (!s.empty() && s[0] == '[') {
    auto close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
    return port.find(':') == std::string::npos && port.find_first_of("[]") == std::string::npos;
  }
  auto colon = s.rfind(':');
  if (colon == std::string::npos) return false;
  host = s.substr(0, colon);
  port = s.substr(colon + 1);
  if (host.find(':') != std::string::npos) return false;
  if (host.find_first_of("[]") != std::string::npos || port.find_first_of("[]") != std::string::npos) return false;
  return true;
}

}  // namespace

X509Ptr adoptX509(X509* x) { return X509Ptr(x, [](X509* p) { X509_free(p); }); }

AuditTarget cleanAuditHost(const std::string& text, int port) {
  std::string h = trimSpace(text);
  if (auto i = h.find("://"); i != std::string::npos) h = h.substr(i + 3);
  if (auto i = h.find_first_of("/?#"); i != std::string::npos) h = h.substr(0, i);
  // "user:secret@host": the credentials are no part of the host name.
  if (auto at = h.rfind('@'); at != std::string::npos) h = h.substr(at + 1);
  AuditTarget t;
  t.port = port < 1 ? 443 : port;
  std::string host, portText;
  if (splitHostPort(h, host, portText)) {
    t.host = host;
    long long p = 0;
    if (parseInt(portText, p) && p >= INT_MIN && p <= INT_MAX) t.port = static_cast<int>(p);
  } else {
    t.host = h;
  }
  // "[2001:db8::1]" without a port: the brackets are URL syntax, not part
  // of the address, and would otherwise be doubled in the dial address.
  if (t.host.size() >= 2 && t.host.front() == '[' && t.host.back() == ']') t.host = t.host.substr(1, t.host.size() - 2);
  return t;
}

tlshello::Reply helloExchange(const std::string& host, int port, const tlshello::HelloOptions& hello,
                              Duration limit) {
  tlshello::Reply none;
  none.status = tlshello::Status::Malformed;
  net::Conn c;
  std::string err;
  if (!c.dial(host, port, net::Clock::now() + limit, err)) return none;
  if (!c.writeAll(tlshello::buildClientHello(hello), err)) return none;
  std::string got;
  char buf[4096];
  // A ServerHello arrives in the first few kilobytes; the cap only stops a
  // peer that streams handshake bytes forever.
  while (got.size() < 128 * 1024) {
    long n = c.read(buf, sizeof buf, err);
    if (n <= 0) return none;  // close, reset or time-out
    got.append(buf, static_cast<size_t>(n));
    tlshello::Reply r = tlshello::parseServerReply(got);
    if (r.status != tlshello::Status::NeedMore) return r;
  }
  return none;
}

namespace {

std::vector<std::uint16_t> idsOf(const std::vector<SuiteEntry>& t) {
  std::vector<std::uint16_t> out;
  for (const auto& s : t) out.push_back(s.id);
  return out;
}

}  // namespace

ProtoSupport probeProtoSupport(const std::string& host, int port, const TLSAuditConfig& cfg) {
  ProtoSupport ps;
  struct V {
    std::uint16_t version;
    bool* flag;
  } versions[] = {{tlshello::kTLS10, &ps.TLS10}, {tlshello::kTLS11, &ps.TLS11}, {tlshello::kTLS12, &ps.TLS12},
                  {tlshello::kTLS13, &ps.TLS13}};
  // The four probes are independent: run together, a silent port costs one
  // limit instead of four.
  std::vector<std::thread> tasks;
  for (const auto& v : versions) {
    tasks.emplace_back([&host, port, &cfg, v] {
      tlshello::HelloOptions h;
      h.version = v.version;
      h.suites = idsOf(v.version == tlshello::kTLS13 ? tls13AllSuites : tls12AllSuites);
      h.serverName = host;
      tlshello::Reply r = helloExchange(host, port, h, cfg.versionProbe);
      *v.flag = r.status == tlshello::Status::ServerHello && r.negotiated == v.version;
    });
  }
  for (auto& t : tasks) t.join();
  return ps;
}

std::vector<std::uint16_t> scanSuites(const std::string& host, int port, std::uint16_t version,
                                      std::vector<std::uint16_t> candidates, Duration limit) {
  std::vector<std::uint16_t> found;
  while (!candidates.empty()) {
    tlshello::HelloOptions h;
    h.version = version;
    h.suites = candidates;
    h.serverName = host;
    tlshello::Reply r = helloExchange(host, port, h, limit);
    if (r.status != tlshello::Status::ServerHello || r.negotiated != version) break;
    auto it = std::find(candidates.begin(), candidates.end(), r.suite);
    // A suite we did not offer is a broken server, not an acceptance; it
    // would also make the loop offer the same list forever.
    if (it == candidates.end()) break;
    found.push_back(r.suite);
    candidates.erase(it);
  }
  return found;
}

bool probeSingleSuite(const std::string& host, int port, std::uint16_t suite, Duration limit) {
  tlshello::HelloOptions h;
  h.suites = {suite};
  h.serverName = host;
  return tlshello::accepts(helloExchange(host, port, h, limit), suite);
}

std::vector<CipherInfo> enumCipherSuitesTLS12(const std::string& host, int port, const TLSAuditConfig& cfg) {
  // Three scans side by side, one per family of key exchange (ECDHE; DHE;
  // RSA, static DH and anonymous): a server accepts a suite whatever else
  // is offered with it, so the union is what one scan over the whole list
  // finds, at the cost of two more refusals and in a third of the time.
  std::vector<std::uint16_t> families[3];
  for (const auto& e : tls12AllSuites) {
    std::string_view n = e.name;
    families[n.find("ECDHE_") != std::string_view::npos ? 0 : n.find("DHE_") != std::string_view::npos ? 1 : 2]
        .push_back(e.id);
  }
  std::vector<std::uint16_t> part[3];
  {
    std::vector<std::thread> tasks;
    for (int i = 0; i < 3; ++i)
      tasks.emplace_back([&, i] { part[i] = scanSuites(host, port, tlshello::kTLS12, families[i], cfg.suiteProbe); });
    for (auto& t : tasks) t.join();
  }
  std::vector<std::uint16_t> found;
  for (const auto& p : part) found.insert(found.end(), p.begin(), p.end());
  auto accepted = [&found](std::uint16_t id) { return std::find(found.begin(), found.end(), id) != found.end(); };
  std::vector<CipherInfo> out;
  for (const auto& s : tls12CipherSuites)
    if (accepted(s.id)) out.push_back(cipherInfoFromID(s.id, "TLS 1.2"));
  for (const auto& s : tls12AllSuites) {
    bool inTable = std::any_of(tls12CipherSuites.begin(), tls12CipherSuites.end(),
                               [&s](const SuiteEntry& t) { return t.id == s.id; });
    if (!inTable && accepted(s.id)) out.push_back(cipherInfoFromID(s.id, "TLS 1.2"));
  }
  return out;
}

std::vector<CipherInfo> enumCipherSuitesTLS13(const std::string& host, int port, const TLSAuditConfig& cfg) {
  std::vector<std::uint16_t> found =
      scanSuites(host, port, tlshello::kTLS13, idsOf(tls13AllSuites), cfg.suiteProbe);
  std::vector<CipherInfo> out;
  for (const auto& s : tls13AllSuites)
    if (std::find(found.begin(), found.end(), s.id) != found.end()) out.push_back(cipherInfoFromID(s.id, "TLS 1.3"));
  return out;
}

CipherInfo cipherInfoFromID(std::uint16_t id, const std::string& version) {
  CipherInfo ci;
  ci.ID = id;
  ci.TLSVer = version;
  for (const auto* table : {&tls12CipherSuites, &tls13Suites, &tls12AllSuites, &tls13AllSuites})
    for (const auto& s : *table)
      if (s.id == id && ci.Name.empty()) ci.Name = s.name;
  if (ci.Name.empty()) {
    // Outside our tables: ask the TLS library for the standard name.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
    if (ssl) {
      const unsigned char b[2] = {static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id & 0xff)};
      if (const SSL_CIPHER* c = SSL_CIPHER_find(ssl, b)) {
        if (const char* n = SSL_CIPHER_standard_name(c)) ci.Name = n;
      }
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    if (ci.Name.empty()) ci.Name = strf("0x%04X", static_cast<unsigned>(id));
  }
  const std::string& n = ci.Name;
  // TLS 1.3 names carry no key-exchange word, yet its only key exchanges
  // are ephemeral (EC)DH and its only ciphers AEAD.
  const bool tls13 = version == "TLS 1.3";
  ci.PFS = tls13 || contains(n, "ECDHE") || contains(n, "DHE_");
  ci.AEAD = tls13 || contains(n, "_GCM_") || contains(n, "_CHACHA20_") || contains(n, "TLS_AES");
  // Anonymous key exchange authenticates no server: anyone on the path can
  // read everything, as with no cipher at all.
  if (contains(n, "_RC4_") || contains(n, "_3DES_") || contains(n, "_NULL_") || contains(n, "_EXPORT_") ||
      contains(n, "_anon_")) {
    ci.Strength = "insecure";
  } else if (endsWith(n, "_CBC_SHA")) {
    ci.Strength = "weak";
  } else if (ci.AEAD && ci.PFS) {
    ci.Strength = "strong";
  } else {
    ci.Strength = "medium";
  }
  return ci;
}

namespace {

// The security level the system's TLS configuration gives every client:
// the policy under which the verifying handshake judges a chain (key sizes,
// signature hashes). The explicit verification below must judge alike, or
// one chain would get two verdicts.
int systemSecurityLevel() {
  static const int level = [] {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    int l = ctx ? SSL_CTX_get_security_level(ctx) : 1;
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return l;
  }();
  return level;
}

}  // namespace

CertChainResult fetchCertChain(const std::string& host, int port, const TLSAuditConfig& cfg) {
  CertChainResult out;
  auto collect = [](SSL* ssl, CertChainResult& r) {
    STACK_OF(X509)* sk = SSL_get_peer_cert_chain(ssl);  // client side: leaf first
    int n = sk ? sk_X509_num(sk) : 0;
    for (int i = 0; i < n; ++i) {
      X509* x = sk_X509_value(sk, i);
      X509_up_ref(x);
      if (i == 0) {
        r.leaf = adoptX509(x);
      } else {
        r.rest.push_back(adoptX509(x));
      }
    }
  };
  {
    net::Conn c;
    std::string err;
    if (c.dial(host, port, net::Clock::now() + cfg.certProbe, err)) {
      net::Conn::TLSOptions o;
      o.verify = true;
      o.serverName = host;
      o.caFile = cfg.caFile;
      if (c.handshake(o, err)) {
        collect(c.ssl(), out);
        if (out.leaf) {
          out.trusted = true;
          return out;
        }
        out.rest.clear();
      }
    }
  }
  // Second look without verification, at whatever version the server
  // speaks: a server of TLS 1.0 or 1.1 only, which the default security
  // level will not even greet, still has a certificate to show. A server
  // that sends its chain and then demands a client certificate fails the
  // handshake after the chain arrived; the chain is kept.
  net::Conn c;
  std::string err;
  bool ok = c.dial(host, port, net::Clock::now() + cfg.certProbe, err);
  if (ok) {
    net::Conn::TLSOptions o;
    o.serverName = host;
    o.legacy = true;
    o.keepOnFailure = true;
    ok = c.handshake(o, err);
    if (!ok && c.isTLS()) {
      collect(c.ssl(), out);
      ok = out.leaf != nullptr;
    }
  }
  if (!ok) {
    out.error = "TLS handshake failed: " + shortenDialError(err);
    return out;
  }
  if (!out.leaf) collect(c.ssl(), out);
  if (!out.leaf) {
    out.rest.clear();
    out.error = "no peer certificates returned";
    return out;
  }
  X509_STORE* store = net::trustStore(cfg.caFile);
  STACK_OF(X509)* inter = sk_X509_new_null();
  for (const auto& x : out.rest) sk_X509_push(inter, x.get());
  X509_STORE_CTX* vctx = X509_STORE_CTX_new();
  bool verified = false;
  std::string verr = "x509: cannot set up verification";
  if (store && inter && vctx &&
      X509_STORE_CTX_init(vctx, store, out.leaf.get(), inter) == 1) {
    X509_VERIFY_PARAM* p = X509_STORE_CTX_get0_param(vctx);
    X509_VERIFY_PARAM_set_purpose(p, X509_PURPOSE_SSL_SERVER);
    // The same key-size and digest rules as the verifying handshake: a
    // SHA-1 or 1024-bit RSA leaf is not trusted here either.
    X509_VERIFY_PARAM_set_auth_level(p, systemSecurityLevel());
    if (net::isIPLiteral(host)) {
      X509_VERIFY_PARAM_set1_ip_asc(p, host.c_str());
    } else {
      X509_VERIFY_PARAM_set_hostflags(p, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      X509_VERIFY_PARAM_set1_host(p, host.c_str(), 0);
    }
    verified = X509_verify_cert(vctx) == 1;
    if (!verified) verr = std::string("x509: ") + X509_verify_cert_error_string(X509_STORE_CTX_get_error(vctx));
  }
  X509_STORE_CTX_free(vctx);
  sk_X509_free(inter);  // the certificates stay owned by `out`
  X509_STORE_free(store);
  ERR_clear_error();
  out.trusted = verified;
  if (!verified) out.error = verr;
  return out;
}

std::string x509NameText(X509_NAME* n) {
  if (!n) return "";
  BIO* b = BIO_new(BIO_s_mem());
  // RFC 2253 order and escaping, but UTF-8 kept as is rather than \XX.
  X509_NAME_print_ex(b, n, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* p = nullptr;
  long len = BIO_get_mem_data(b, &p);
  std::string s(p ? p : "", len > 0 ? static_cast<size_t>(len) : 0);
  BIO_free(b);
  return s;
}

std::string asn1TimeText(const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return "";
  // Four year digits always: a GeneralizedTime may name any year from 0000,
  // and strftime's %Y does not pad one before 1000 ("925-11-22T...").
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

int daysUntil(const ASN1_TIME* t) {
  int day = 0, sec = 0;
  if (!t || ASN1_TIME_diff(&day, &sec, nullptr, t) != 1) return 0;
  // day and sec carry the same sign; hours/24 truncated == seconds/86400 truncated.
  long long total = static_cast<long long>(day) * 86400 + sec;
  return static_cast<int>(total / 86400);
}

namespace {

std::string signatureName(X509* x) {
  int nid = X509_get_signature_nid(x);
  switch (nid) {
    case NID_md2WithRSAEncryption: return "MD2-RSA";
    case NID_md5WithRSAEncryption: return "MD5-RSA";
    case NID_sha1WithRSAEncryption: return "SHA1-RSA";
    case NID_sha256WithRSAEncryption: return "SHA256-RSA";
    case NID_sha384WithRSAEncryption: return "SHA384-RSA";
    case NID_sha512WithRSAEncryption: return "SHA512-RSA";
    case NID_dsaWithSHA1: return "DSA-SHA1";
    case NID_dsa_with_SHA256: return "DSA-SHA256";
    case NID_ecdsa_with_SHA1: return "ECDSA-SHA1";
    case NID_ecdsa_with_SHA256: return "ECDSA-SHA256";
    case NID_ecdsa_with_SHA384: return "ECDSA-SHA384";
    case NID_ecdsa_with_SHA512: return "ECDSA-SHA512";
    case NID_ED25519: return "Ed25519";
    case NID_rsassaPss: return "RSASSA-PSS";
    default: break;
  }
  const char* ln = OBJ_nid2ln(nid);
  return ln ? ln : std::to_string(nid);
}

}  // namespace

CertInfo makeCertInfo(X509* x, bool withSANs) {
  CertInfo ci;
  if (!x) return ci;
  ci.Subject = x509NameText(X509_get_subject_name(x));
  ci.Issuer = x509NameText(X509_get_issuer_name(x));
  ci.NotBefore = asn1TimeText(X509_get0_notBefore(x));
  ci.NotAfter = asn1TimeText(X509_get0_notAfter(x));
  ci.DaysToExpiry = daysUntil(X509_get0_notAfter(x));
  ci.SignatureAlgo = signatureName(x);
  if (EVP_PKEY* k = X509_get0_pubkey(x)) {
    switch (EVP_PKEY_get_base_id(k)) {
      case EVP_PKEY_RSA:
        ci.PublicKeyAlgo = "RSA";
        ci.PublicKeyBits = EVP_PKEY_get_bits(k);
        break;
      case EVP_PKEY_EC: ci.PublicKeyAlgo = "ECDSA"; break;
      case EVP_PKEY_ED25519: ci.PublicKeyAlgo = "Ed25519"; break;
      case EVP_PKEY_DSA: ci.PublicKeyAlgo = "DSA"; break;
      default: {
        const char* sn = OBJ_nid2sn(EVP_PKEY_get_base_id(k));
        ci.PublicKeyAlgo = sn ? sn : "unknown";
      }
    }
  }
  if (withSANs) {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
      const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
      if (g->type != GEN_DNS) continue;
      const ASN1_IA5STRING* s = g->d.dNSName;
      ci.SANs.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                           static_cast<size_t>(ASN1_STRING_length(s)));
    }
    GENERAL_NAMES_free(names);
  }
  if (auto* bc = static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x, NID_basic_constraints, nullptr, nullptr))) {
    ci.IsCA = bc->ca != 0;
    BASIC_CONSTRAINTS_free(bc);
  }
  ci.SelfSigned = ci.Subject == ci.Issuer;
  return ci;
}

HSTSInfo parseHSTS(const std::string& value) {
  HSTSInfo h;
  if (value.empty()) return h;
  h.Present = true;
  h.HeaderRaw = value;
  for (const auto& piece : split(value, ";")) {
    std::string p = toLower(trimSpace(piece));
    if (startsWith(p, "max-age=")) {
      long long v = 0;
      if (parseInt(p.substr(8), v)) h.MaxAgeSeconds = v;
    } else if (p == "includesubdomains") {
      h.IncludeSubdomains = true;
    } else if (p == "preload") {
      h.Preload = true;
    }
  }
  return h;
}

HSTSInfo fetchHSTS(const std::string& host, int port, const TLSAuditConfig& cfg) {
  http::Request req;
  // A GET whose body is never read: the connection closes once the head is
  // in. Some servers never answer HEAD at all (openssl s_server -www waits
  // for a GET), and the audit would sit out its whole limit there; a
  // browser takes the header from any response.
  req.method = "GET";
  req.maxBody = 0;
  // The header of the service audited, not of whatever answers on 443. An
  // IPv6 literal needs its brackets to form a URL at all.
  std::string url = "https://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
  if (port != 443) url += ":" + std::to_string(port);
  req.url = cfg.hstsURL.empty() ? url : cfg.hstsURL;
  req.verifyTLS = false;
  req.timeout = cfg.hsts;
  req.discardBody = true;
  http::Response resp = http::perform(req);
  if (!resp.ok()) return {};
  return parseHSTS(resp.header("Strict-Transport-Security"));
}

std::vector<Vulnerability> computeVulns(const TLSAuditResult& r) {
  std::vector<Vulnerability> v;
  auto add = [&v](const char* id, const char* sev, std::string desc, std::string ev) {
    v.push_back({id, sev, std::move(desc), std::move(ev)});
  };
  const CertInfo& c = r.Cert;
  if (!c.Subject.empty()) {
    int days = c.DaysToExpiry;
    if (days < 0) {
      add("CERT_EXPIRED", "CRITICO", strf("Certificado expirado há %d dia(s)", -days), c.NotAfter);
    } else if (days < 7) {
      add("CERT_EXPIRING_SOON", "CRITICO", strf("Certificado expira em %d dia(s)", days), c.NotAfter);
    } else if (days < 30) {
      add("CERT_EXPIRING_WARN", "ALERTA", strf("Certificado expira em %d dia(s)", days), c.NotAfter);
    }
    if (c.SelfSigned) add("CERT_SELF_SIGNED", "ALERTA", "Certificado self-signed (subject = issuer)", c.Subject);
    if (!r.ChainTrusted && !c.SelfSigned)
      add("CERT_NOT_TRUSTED", "CRITICO", "Cadeia de certificado não confiável pelo trust store", r.ChainError);
    std::string sig = c.SignatureAlgo;
    for (auto& ch : sig) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (contains(sig, "SHA1")) add("CERT_WEAK_SIGNATURE", "ALERTA", "Assinatura SHA-1 (deprecada)", c.SignatureAlgo);
    if (c.PublicKeyAlgo == "RSA" && c.PublicKeyBits >= 1 && c.PublicKeyBits <= 2047)
      add("CERT_WEAK_KEY", "ALERTA", strf("Chave RSA fraca (%d bits)", c.PublicKeyBits), c.PublicKeyAlgo);
  }
  const ProtoSupport& p = r.ProtoSupport;
  if (p.TLS10) add("BEAST", "ALERTA", "TLS 1.0 habilitado — BEAST + obsoleto", "tls_1_0=true");
  if (p.TLS11) add("OBSOLETE_TLS11", "AVISO", "TLS 1.1 habilitado — obsoleto", "tls_1_1=true");
  if (p.TLS12 && !p.TLS13) add("NO_TLS13", "AVISO", "TLS 1.3 não suportado", "tls_1_3=false");
  bool rc4 = false, des = false, pfs = false, aead = false;
  for (const auto& s : r.CipherSuites) {
    rc4 = rc4 || contains(s.Name, "_RC4_");
    des = des || contains(s.Name, "_3DES_");
    pfs = pfs || s.PFS;
    aead = aead || s.AEAD;
  }
  if (rc4) add("RC4_ENABLED", "CRITICO", "Cipher RC4 aceito — vulnerável (SWEET32/biases)", "");
  if (des) add("SWEET32_3DES", "ALERTA", "Cipher 3DES aceito — SWEET32", "");
  if (!r.CipherSuites.empty() && !pfs) add("NO_PFS", "ALERTA", "Nenhum cipher com Perfect Forward Secrecy", "");
  if (!aead && !p.TLS13) add("NO_AEAD", "ALERTA", "Nenhum cipher AEAD (GCM/CHACHA20)", "");
  if (!r.HSTS.Present) {
    add("HSTS_MISSING", "AVISO", "Header HSTS ausente", "");
  } else if (r.HSTS.MaxAgeSeconds < 15768000) {
    add("HSTS_SHORT_MAXAGE", "AVISO", strf("HSTS max-age muito curto (%lld s, < 6 meses)", r.HSTS.MaxAgeSeconds),
        r.HSTS.HeaderRaw);
  }
  // The other insecure suites weigh like RC4: no encryption, 40-bit keys,
  // or no server authentication at all. The names are the evidence.
  std::vector<std::string> nul, exp, anon;
  for (const auto& s : r.CipherSuites) {
    if (contains(s.Name, "_NULL_")) nul.push_back(s.Name);
    if (contains(s.Name, "_EXPORT_")) exp.push_back(s.Name);
    if (contains(s.Name, "_anon_")) anon.push_back(s.Name);
  }
  if (!nul.empty()) add("NULL_CIPHER", "CRITICO", "Cipher NULL aceito — tráfego sem criptografia", join(nul, ", "));
  if (!exp.empty())
    add("EXPORT_CIPHER", "CRITICO", "Cipher EXPORT aceito — chave de 40/56 bits (FREAK/Logjam)", join(exp, ", "));
  if (!anon.empty())
    add("ANON_CIPHER", "CRITICO", "Cipher anônimo aceito (ADH/AECDH) — servidor sem autenticação, MITM trivial",
        join(anon, ", "));
  return v;
}

std::string computeGrade(const std::vector<Vulnerability>& vulns, bool hstsPresent) {
  static const std::pair<const char*, int> points[] = {
      {"CERT_EXPIRED", 30},     {"CERT_EXPIRING_SOON", 15}, {"CERT_EXPIRING_WARN", 10}, {"CERT_SELF_SIGNED", 15},
      {"CERT_NOT_TRUSTED", 30}, {"CERT_WEAK_SIGNATURE", 10}, {"CERT_WEAK_KEY", 10},     {"BEAST", 15},
      {"OBSOLETE_TLS11", 10},   {"NO_TLS13", 5},             {"RC4_ENABLED", 30},       {"SWEET32_3DES", 15},
      {"NO_PFS", 10},           {"NO_AEAD", 5},              {"HSTS_MISSING", 5},       {"HSTS_SHORT_MAXAGE", 2},
      {"NULL_CIPHER", 30},      {"EXPORT_CIPHER", 30},       {"ANON_CIPHER", 30},
  };
  int score = 100;
  for (const auto& v : vulns)
    for (const auto& [id, pts] : points)
      if (v.ID == id) score -= pts;
  if (score < 0) score = 0;
  if (score >= 90) return hstsPresent ? "A+" : "A";
  if (score >= 80) return "A";
  if (score >= 70) return "B";
  if (score >= 60) return "C";
  if (score >= 40) return "D";
  return "F";
}

TLSAuditResult runTLSAudit(const std::string& text, int port, const TLSAuditConfig& cfg) {
  auto start = net::Clock::now();
  AuditTarget t = cleanAuditHost(text, port);
  TLSAuditResult r;
  r.Host = t.host;
  r.Port = t.port;
  if (t.host.empty()) {
    r.Error = "host vazio";
    r.DurationMs = elapsedMs(start);
    return r;
  }
  {
    net::Conn c;
    std::string err;
    if (!c.dial(t.host, t.port, net::Clock::now() + cfg.preCheck, err)) {
      r.Error = "TCP unreachable: " + shortenDialError(err);
      r.DurationMs = elapsedMs(start);
      return r;
    }
  }
  r.Reachable = true;
  r.ProtoSupport = probeProtoSupport(t.host, t.port, cfg);
  const ProtoSupport& ps = r.ProtoSupport;
  if (!ps.TLS10 && !ps.TLS11 && !ps.TLS12 && !ps.TLS13) {
    // Garbage, silence or a refusal of every version: there is no TLS
    // service here to judge, so no findings and no grade.
    r.Error = strf("nenhum serviço TLS respondeu na porta %d", t.port);
    r.DurationMs = elapsedMs(start);
    return r;
  }
  // The suite scans and the certificate are independent: each runs on its
  // own connections, three at once at most, and writes only its own slot.
  // Every one of their connections ends as soon as the server has answered,
  // so even a server that serves one connection at a time keeps up.
  std::vector<CipherInfo> tls12, tls13;
  CertChainResult chain;
  {
    std::vector<std::thread> tasks;
    if (ps.TLS12) tasks.emplace_back([&] { tls12 = enumCipherSuitesTLS12(t.host, t.port, cfg); });
    if (ps.TLS13) tasks.emplace_back([&] { tls13 = enumCipherSuitesTLS13(t.host, t.port, cfg); });
    tasks.emplace_back([&] { chain = fetchCertChain(t.host, t.port, cfg); });
    for (auto& th : tasks) th.join();
  }
  // The HTTP request comes last: a server that never answers it would hold
  // a one-connection-at-a-time server for the whole limit and starve the
  // handshakes above.
  r.HSTS = fetchHSTS(t.host, t.port, cfg);
  r.CipherSuites = std::move(tls12);
  r.CipherSuites.insert(r.CipherSuites.end(), tls13.begin(), tls13.end());
  if (chain.leaf) {
    r.Cert = makeCertInfo(chain.leaf.get(), true);
    for (const auto& x : chain.rest) r.Chain.push_back(makeCertInfo(x.get(), false));
  }
  r.ChainTrusted = chain.trusted;
  r.ChainError = chain.error;
  r.Vulnerabilities = computeVulns(r);
  r.OverallGrade = computeGrade(r.Vulnerabilities, r.HSTS.Present);
  r.DurationMs = elapsedMs(start);
  return r;
}

TLSAuditResult RunTLSAudit(const std::string& host, int port) { return runTLSAudit(host, port, TLSAuditConfig{}); }

}  // namespace corvane
