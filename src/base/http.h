// The one HTTP client of the program (libcurl underneath). Every probe that
// speaks HTTP goes through perform(): per-request limits, cancellation by
// stop token, optional User-Agent, capped or discarded bodies, redirect
// policy, TLS verification against the system store (SSL_CERT_FILE /
// SSL_CERT_DIR honoured) and the request-trace timings.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/json_writer.h"  // Duration

namespace corvane::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // GET, HEAD, POST, PUT
  std::string url;
  Headers headers;
  std::string body;
  Duration timeout{0};         // whole exchange, 0 = no limit
  Duration connectTimeout{0};  // name lookup + connect (+ TLS), 0 = no limit
  // Sent only when set: probes that the product leaves at the client's
  // default send no User-Agent of ours.
  std::optional<std::string> userAgent;
  bool followRedirects = true;  // up to maxRedirects, then an error
  int maxRedirects = 10;
  bool verifyTLS = true;
  // Keep at most this many body bytes (decoded); reading stops there. -1
  // keeps up to a default cap of a few megabytes, never an unbounded body.
  long long maxBody = -1;
  bool discardBody = false;  // count the body's bytes, keep none (with maxBody: stop after that many)
  // When set, body bytes are handed here instead of being kept (large
  // downloads go straight to disk); returning false aborts the transfer with
  // an error.
  std::function<bool(std::string_view)> sink;
  std::stop_token stop;      // a stop request aborts the transfer
};

// Seconds since the start of the request at which each phase ended, as
// libcurl reports them (0 when the phase did not happen, e.g. no TLS).
struct Timings {
  Duration dnsDone{0};
  Duration connectDone{0};
  Duration tlsDone{0};
  Duration firstByte{0};
  Duration total{0};
  // Connections opened for this request; 0 when an open one was reused
  // (then the phases above did not happen again).
  long newConnections = 0;
};

struct Response {
  std::string error;  // transport failure ("" when the exchange completed)
  // Status of the final response; 0 unless its whole head arrived. With
  // error set and status non-zero, the head arrived but the body broke off.
  int status = 0;
  std::string reason;  // reason phrase of the status line (standard text when absent)
  Headers headers;     // of the last response (after redirects)
  std::string body;
  long long bodyBytes = 0;  // bytes received (also when discarded)
  bool truncated = false;   // stopped at maxBody
  std::string effectiveURL;
  std::string location;  // Location header of the last response
  // Absolute URL a redirect of the last response points to (Location
  // resolved against the request URL), "" when it is no redirect.
  std::string redirectURL;
  Timings timings;

  bool ok() const { return error.empty(); }
  // First header of that name (case-insensitive), "" when absent.
  std::string header(std::string_view name) const;
};

Response perform(const Request& req);

// Keeps the client's open connections between requests, as a browser does:
// a redirect to the same host goes over the connection already open.
class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  friend Response perform(const Request& req, Session* session);
  void* handle_ = nullptr;  // CURL*, created on first use
};

// perform() within a session (nullptr: a connection of its own).
Response perform(const Request& req, Session* session);

// Standard reason phrase for a status code ("Not Found"), "" when unknown.
std::string statusText(int code);

// Percent-escapes a query component (spaces as "+").
std::string queryEscape(std::string_view s);

}  // namespace corvane::http
