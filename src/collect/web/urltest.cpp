// The URL test: one site named by the user, measured over HTTP (redirects
// followed here, so the 11th can be returned as the answer), its
// certificate on the site's port, the certificate's responder and, on request,
// the PageSpeed Insights figures.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "net/dial.h"
#include "net/http.h"
#include "base/text.h"
#include "base/url.h"
#include "base/userinfo.h"
#include "collect/web/urltest.h"

namespace corvane {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kSiteBodyCap = 1 << 20;        // 1 MiB of the site's body, then stop
constexpr long long kPageSpeedBodyCap = 8 << 20;   // 8 MiB of the PageSpeed answer
const char* const kUAProbe = "ORVELTA-Corvane/2.5";
const char* const kUAResponder = "ORVELTA-Corvane/2.7";

long long msSince(Clock::time_point t) {
  return toMillis(std::chrono::duration_cast<Duration>(Clock::now() - t));
}

}  // namespace

// --------------------------------------------------------------- URL test

URLTestResult RunURLTest(const std::string& url, bool includePageSpeed) {
  return runURLTest(url, includePageSpeed, URLTestOptions{});
}

URLTestResult runURLTest(const std::string& url, bool includePageSpeed, const URLTestOptions& o) {
  URLTestResult r;
  r.URL = url;
  r.PageSpeedScore = -1;
  r.PageSpeedSource = "skipped";
  std::string t = trimSpace(url);
  if (t.empty()) {
    r.Error = "URL vazia";
    return r;
  }
  std::string target = normalizeTestURL(t);
  if (!(hasURLScheme(t, "http") || hasURLScheme(t, "https"))) r.URL = target;
  ParsedURL p;
  if (auto e = parseURL(target, p); !e.empty()) {
    r.Error = "URL inválida: " + e;
    return r;
  }
  r.Domain = p.hostname();
  runHTTPProbe(target, r, o.httpTimeout);
  // The certificate is the one served where the site is: on the URL's own
  // port when it names one.
  int sslPort = o.sslPort;
  if (int named = splitURLTarget(target).port; named > 0) sslPort = named;
  if (p.scheme == "https") runSSLProbe(p.hostname(), r, sslPort, o.sslTimeout, o.ocspTimeout);
  // The site's credentials are for the site: the analysis service gets the
  // address without them.
  if (includePageSpeed) runPageSpeed(stripURLUserinfo(target), r, o.pageSpeedBase, o.pageSpeedTimeout);
  return r;
}

void runHTTPProbe(const std::string& url, URLTestResult& r, Duration timeout) {
  ParsedURL p;
  if (auto e = parseURL(url, p); !e.empty()) {
    r.Error = "request inválido: " + e;
    return;
  }
  // The whole chain shares one limit, like one request with its context.
  auto t0 = Clock::now();
  auto deadline = t0 + timeout;
  std::string current = p.str();
  long long dnsMs = 0, tlsMs = 0, ttfbMs = 0;
  // One client for the whole chain: a redirect to the same host reuses the
  // open connection, as a browser does (no new lookup or handshake).
  http::Session session;
  for (int made = 1;; ++made) {
    ParsedURL hop;
    parseURL(current, hop);
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    http::Request req;
    req.url = current;
    req.userAgent = kUAProbe;
    req.followRedirects = false;
    req.discardBody = true;
    req.maxBody = kSiteBodyCap;
    req.timeout = left.count() > 0 ? left : Duration(1ms);
    auto hopStart = Clock::now();
    auto resp = http::perform(req, &session);
    // A hop over a new connection replaces the earlier phases, except for
    // the phases it did not go through; a hop over a reused connection went
    // through none of them.
    bool fresh = resp.timings.newConnections > 0 || resp.status == 0;
    if (fresh && !net::isIPLiteral(hop.hostname()) && (resp.timings.dnsDone.count() > 0 || resp.status > 0))
      dnsMs = toMillis(resp.timings.dnsDone);
    if (fresh && hop.scheme == "https" && resp.timings.tlsDone.count() > 0)
      tlsMs = toMillis(resp.timings.tlsDone - resp.timings.connectDone);
    if (resp.status > 0 && resp.timings.firstByte.count() > 0)
      ttfbMs = toMillis(resp.timings.firstByte - resp.timings.dnsDone);
    if (resp.status == 0) {
      r.Error = "falha HTTP: Get " + quoteURLText(current) + ": " + (resp.error.empty() ? "no response" : resp.error);
      r.HTTPLatencyMs = msSince(t0);
      r.DNSResolveMs = dnsMs;
      return;
    }
    bool redirect = (resp.status == 301 || resp.status == 302 || resp.status == 303 || resp.status == 307 ||
                     resp.status == 308) &&
                    !resp.redirectURL.empty();
    if (redirect) r.RedirectCount = made;
    if (redirect && made <= 10) {
      current = resp.redirectURL;
      continue;
    }
    auto headersAt = hopStart + resp.timings.firstByte;
    r.HTTPLatencyMs = toMillis(std::chrono::duration_cast<Duration>(headersAt - t0));
    r.Reachable = true;
    r.StatusCode = resp.status;
    r.DNSResolveMs = dnsMs;
    r.TLSHandshakeMs = tlsMs;
    r.TTFBMs = ttfbMs;
    r.FinalURL = current;
    return;
  }
}

// ------------------------------------------------------ certificate probe

namespace {

std::string lastCommonName(X509_NAME* name) {
  if (!name) return "";
  int idx = -1, last = -1;
  while ((idx = X509_NAME_get_index_by_NID(name, NID_commonName, idx)) >= 0) last = idx;
  if (last < 0) return "";
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, last));
  unsigned char* utf8 = nullptr;
  int n = ASN1_STRING_to_UTF8(&utf8, data);
  if (n < 0) return "";
  std::string s(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
  OPENSSL_free(utf8);
  return s;
}

}  // namespace

void runSSLProbe(const std::string& host, URLTestResult& r, int port, Duration timeout, Duration ocspTimeout) {
  auto deadline = Clock::now() + timeout;
  net::Dialed conn = net::dial("tcp", host, port, Duration{0}, deadline);
  if (!conn.err.empty()) return;
  int fd = conn.fd.release();  // closed below, with the TLS session
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
  X509* leaf = nullptr;
  bool ok = false;
  if (ssl) {
    // System trust store; SSL_CERT_FILE / SSL_CERT_DIR are honoured here.
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    if (net::isIPLiteral(host)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, host.c_str());
      SSL_set1_host(ssl, host.c_str());
    }
    SSL_set_fd(ssl, fd);
    for (;;) {
      int rc = SSL_connect(ssl);
      if (rc == 1) {
        ok = true;
        break;
      }
      int err = SSL_get_error(ssl, rc);
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd pf{fd, static_cast<short>(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
      if (left <= 0 || poll(&pf, 1, static_cast<int>(left)) != 1) break;
    }
    ERR_clear_error();
    if (ok && SSL_get_verify_result(ssl) == X509_V_OK) leaf = SSL_get1_peer_certificate(ssl);
  }
  if (leaf) {
    r.SSLValid = true;
    int days = 0, secs = 0;
    if (ASN1_TIME_diff(&days, &secs, nullptr, X509_get0_notAfter(leaf)) == 1) {
      double total = static_cast<double>(days) * 86400.0 + secs;
      r.SSLExpireDays = static_cast<int>((total / 3600.0) / 24.0);
    }
    r.SSLIssuer = lastCommonName(X509_get_issuer_name(leaf));
    r.SSLCommonName = lastCommonName(X509_get_subject_name(leaf));
    STACK_OF(OPENSSL_STRING)* ocsp = X509_get1_ocsp(leaf);
    std::string responder;
    if (ocsp && sk_OPENSSL_STRING_num(ocsp) > 0) responder = sk_OPENSSL_STRING_value(ocsp, 0);
    X509_email_free(ocsp);
    // The handshake's connection is done with; the responder probe makes
    // its own request.
    X509_free(leaf);
    SSL_shutdown(ssl);
    if (!responder.empty()) {
      r.OCSPResponder = responder;
      probeOCSPLatency(responder, r, ocspTimeout);
    } else {
      r.OCSPStatus = "skipped";
    }
  }
  if (ssl) SSL_free(ssl);
  if (ctx) SSL_CTX_free(ctx);
  close(fd);
}

void probeOCSPLatency(const std::string& responderURL, URLTestResult& r, Duration timeout) {
  ParsedURL p;
  if (!parseURL(responderURL, p).empty()) {
    r.OCSPStatus = "error";
    return;
  }
  http::Request req;
  req.method = "HEAD";
  req.url = p.str();
  req.userAgent = kUAResponder;
  req.timeout = timeout;
  auto t0 = Clock::now();
  auto resp = http::perform(req);
  if (resp.status == 0) {
    r.OCSPStatus = "unreachable";
    return;
  }
  r.OCSPResponderMs = msSince(t0);
  r.OCSPStatus = resp.status >= 500 ? "responder_error" : "responder_ok";
}

// ---------------------------------------------------------------- PageSpeed

std::string pageSpeedRequestURL(const std::string& apiBase, const std::string& url, const std::string& key) {
  std::string u = apiBase + "/pagespeedonline/v5/runPagespeed?url=" + http::queryEscape(url) +
                  "&strategy=desktop&category=performance";
  if (!key.empty()) u += "&key=" + http::queryEscape(key);
  return u;
}

namespace {

using Json = nlohmann::json;

// Member lookup as a typed decoder reads it: absent or null leaves the
// target alone, an object is required where a record is expected.
const Json* member(const Json& obj, const char* key, std::string& err) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  if (!it->is_object()) {
    err = std::string("json: cannot decode ") + it->type_name() + " into field " + key;
    return nullptr;
  }
  return &*it;
}

bool number(const Json& obj, const char* key, double& out, std::string& err) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_number()) {
    err = std::string("json: cannot decode ") + it->type_name() + " into field " + key;
    return false;
  }
  out = it->get<double>();
  if (!std::isfinite(out)) {
    err = std::string("json: number out of range in field ") + key;
    return false;
  }
  return true;
}

}  // namespace

std::string parsePageSpeed(std::string_view body, URLTestResult& r) {
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return "json: invalid document";
  if (doc.is_null()) doc = Json::object();
  if (!doc.is_object()) return std::string("json: cannot decode ") + doc.type_name() + " into the answer";
  std::string err;
  double score = 0, lcp = 0, fcp = 0, cls = 0, tbt = 0;
  const Json* lh = member(doc, "lighthouseResult", err);
  if (!err.empty()) return err;
  if (lh) {
    // A Lighthouse run that failed (the page did not load, timed out ...)
    // reports a runtime error and no score: that is no "0/100" measurement.
    if (auto re = lh->find("runtimeError"); re != lh->end() && !re->is_null()) {
      std::string code = re->is_object() && re->contains("code") && (*re)["code"].is_string()
                             ? (*re)["code"].get<std::string>()
                             : "unknown";
      return "lighthouse runtime error: " + code;
    }
    const Json* cats = member(*lh, "categories", err);
    if (!err.empty()) return err;
    if (cats) {
      const Json* perf = member(*cats, "performance", err);
      if (!err.empty()) return err;
      if (perf) {
        if (auto sc = perf->find("score"); sc != perf->end() && sc->is_null()) return "lighthouse: no performance score";
        if (!number(*perf, "score", score, err)) return err;
      }
    }
    const Json* audits = member(*lh, "audits", err);
    if (!err.empty()) return err;
    if (audits) {
      // Every audit is decoded, so a malformed one anywhere spoils the answer.
      for (auto it = audits->begin(); it != audits->end(); ++it) {
        if (it->is_null()) continue;
        if (!it->is_object()) return std::string("json: cannot decode ") + it->type_name() + " into an audit";
        double v = 0;
        if (!number(*it, "numericValue", v, err)) return err;
        const std::string& name = it.key();
        if (name == "largest-contentful-paint") lcp = v / 1000;
        else if (name == "first-contentful-paint") fcp = v / 1000;
        else if (name == "cumulative-layout-shift") cls = v;
        else if (name == "total-blocking-time") tbt = v;
      }
    }
  }
  double scaled = score * 100;
  if (!(scaled > -2147483648.0 && scaled < 2147483648.0)) return "json: score out of range";
  r.PageSpeedScore = static_cast<int>(scaled);
  r.LCP = lcp;
  r.FCP = fcp;
  r.CLS = cls;
  r.TBT = tbt;
  r.PageSpeedSource = "lab";
  return "";
}

void runPageSpeed(const std::string& url, URLTestResult& r, const std::string& apiBase, Duration timeout) {
  const char* key = std::getenv("GOOGLE_PSI_API_KEY");
  http::Request req;
  req.url = pageSpeedRequestURL(apiBase, url, key ? key : "");
  req.userAgent = kUAProbe;
  req.timeout = timeout;
  req.maxBody = kPageSpeedBodyCap;
  auto resp = http::perform(req);
  if (!resp.ok() || resp.status != 200) {
    r.PageSpeedSource = "error";
    return;
  }
  if (!parsePageSpeed(resp.body, r).empty()) r.PageSpeedSource = "error";
}

}  // namespace corvane
