// The URL test: one site named by the user, its HTTP answer, its
// certificate and responder, and on request the PageSpeed Insights figures;
// and the URL parser the web measurements share.
//
// RunURLTest takes only what the run hands it and uses the endpoint table.
// Everything it talks to (ports, the PageSpeed base, time limits) is also
// reachable through the lower-case functions below, so the tests point them
// at servers of their own on loopback.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model/endpoints.h"
#include "model/urltest.h"

namespace corvane {

URLTestResult RunURLTest(const std::string& url, bool includePageSpeed);

// A URL split the way the HTTP client understands it. `host` keeps the
// brackets of an IPv6 literal and the port; hostname() drops both.
struct ParsedURL {
  std::string scheme;
  std::string userinfo;  // raw, without "@"
  bool hasUserinfo = false;
  std::string host;      // host[:port], brackets kept
  std::string path;      // decoded
  std::string rawPath;   // as written
  std::string rawQuery;  // as written
  std::string fragment;
  std::string hostname() const;
  std::string port() const;
  // Canonical text form (path re-escaped); the form requests are sent with.
  std::string str() const;
};

// Parses an absolute or relative URL. Returns "" or the error text in the
// form `parse "<url>": <reason>`.
std::string parseURL(std::string_view raw, ParsedURL& out);

// The scheme-prefix rule of the URL test: the text to test and whether the
// caller's text was kept as it is.
std::string normalizeTestURL(std::string_view raw);

struct URLTestOptions {
  int sslPort = 443;  // the certificate probe's port when the URL names none
  std::string pageSpeedBase = "https://" + endpoints::kPageSpeed;
  Duration httpTimeout = std::chrono::seconds(30);
  Duration sslTimeout = std::chrono::seconds(10);
  Duration ocspTimeout = std::chrono::seconds(5);
  Duration pageSpeedTimeout = std::chrono::seconds(25);
};

URLTestResult runURLTest(const std::string& url, bool includePageSpeed, const URLTestOptions& o);
void runHTTPProbe(const std::string& url, URLTestResult& r, Duration timeout = std::chrono::seconds(30));
void runSSLProbe(const std::string& host, URLTestResult& r, int port = 443,
                 Duration timeout = std::chrono::seconds(10), Duration ocspTimeout = std::chrono::seconds(5));
void probeOCSPLatency(const std::string& responderURL, URLTestResult& r, Duration timeout = std::chrono::seconds(5));
void runPageSpeed(const std::string& url, URLTestResult& r,
                  const std::string& apiBase = "https://" + endpoints::kPageSpeed,
                  Duration timeout = std::chrono::seconds(25));
// The API request for `url`; `key` appended when non-empty.
std::string pageSpeedRequestURL(const std::string& apiBase, const std::string& url, const std::string& key);
// Reads the score and the four audits from a PageSpeed answer. On any
// error the record is left untouched and the error text is returned.
std::string parsePageSpeed(std::string_view body, URLTestResult& r);

}  // namespace corvane
