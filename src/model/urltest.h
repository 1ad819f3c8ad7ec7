#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Measurements of one web site named by the user.
struct URLTestResult {
  std::string URL;     // as tested (https:// prefixed when no scheme was given)
  std::string Domain;  // host without port
  bool Reachable = false;  // an HTTP response was received
  int StatusCode = 0;
  long long HTTPLatencyMs = 0;  // request sent until final headers
  long long DNSResolveMs = 0;   // last lookup
  long long TLSHandshakeMs = 0; // last handshake
  long long TTFBMs = 0;         // last connection start to first byte
  int RedirectCount = 0;
  std::string FinalURL;
  bool SSLValid = false;
  int SSLExpireDays = 0;
  std::string SSLIssuer;
  std::string SSLCommonName;
  // 0-100. RunURLTest starts every record at -1 ("skipped"); a
  // value-initialised record keeps the zero value so that it encodes like
  // any other empty record.
  int PageSpeedScore = 0;
  double LCP = 0;  // seconds
  double FCP = 0;  // seconds
  double CLS = 0;
  double TBT = 0;  // milliseconds
  std::string PageSpeedSource;  // "skipped", "error" or "lab"
  long long OCSPResponderMs = 0;
  std::string OCSPResponder;  // first responder URL of the leaf certificate
  std::string OCSPStatus;
  std::string Error;
};

void writeValue(json::Writer& w, const URLTestResult& v);

}  // namespace corvane
