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

#include "base/url.h"
#include "model/endpoints.h"
#include "model/urltest.h"

namespace corvane {

URLTestResult RunURLTest(const std::string& url, bool includePageSpeed);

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
