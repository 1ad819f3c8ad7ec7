#include "net/failure.h"

#include "base/text.h"

namespace corvane::net {

namespace {
char foldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::string_view kTimeout = "i/o timeout";
constexpr std::string_view kNoSuchHost = "no such host";
constexpr std::string_view kServerFailure = "server misbehaving";

bool anyOf(std::string_view err, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (containsFold(err, w)) return true;
  return false;
}

// "HTTP 404" / "HTTP 503 Service Unavailable" at the start of the text.
bool isHTTPStatusText(std::string_view err) {
  if (!startsWith(err, "HTTP ") || err.size() < 8) return false;
  for (size_t i = 5; i < 8; ++i)
    if (err[i] < '0' || err[i] > '9') return false;
  return err.size() == 8 || err[8] == ' ';
}
}  // namespace

bool containsFold(std::string_view text, std::string_view fragment) {
  if (fragment.empty()) return true;
  if (fragment.size() > text.size()) return false;
  for (size_t i = 0; i + fragment.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < fragment.size() && foldASCII(text[i + j]) == foldASCII(fragment[j])) ++j;
    if (j == fragment.size()) return true;
  }
  return false;
}

bool isConnRefused(std::string_view err) {
  return anyOf(err, {"refused", "recusada", "reset", "actively refused"});
}

Failure classifyFailure(std::string_view err) {
  if (err.empty()) return Failure::None;
  // The name is resolved before anything is sent: a lookup that failed is
  // the cause, whatever layer wrapped it ("dial tcp: lookup x: ...",
  // "TLS handshake failed: lookup x: ...").
  // No route comes first: a resolver that cannot reach its server fails
  // below DNS ("lookup x: dial udp 8.8.8.8:53: connect: network is
  // unreachable").
  if (anyOf(err, {"network is unreachable", "no route to host", "no suitable address", "cannot assign requested address",
                  "address family not supported"}))
    return Failure::NoRoute;
  if (containsFold(err, "lookup ") || anyOf(err, {"could not resolve", "couldn't resolve", "resolving timed out"})) {
    if (anyOf(err, {kTimeout, "timed out"})) return Failure::DNSTimeout;
    if (anyOf(err, {kNoSuchHost, "could not resolve", "couldn't resolve", "not found", "no address"}))
      return Failure::NameNotFound;
    return Failure::DNSServerFailure;
  }
  if (isConnRefused(err)) return Failure::TCPRefused;
  // A dial that ran out of time failed below TLS, whatever the host is called.
  if (containsFold(err, "dial ") && anyOf(err, {kTimeout, "timed out"})) return Failure::TCPTimeout;
  if (isHTTPStatusText(err)) return Failure::HTTPStatus;
  if (anyOf(err, {"tls:", "tls handshake", "ssl", "x509", "certificate"})) return Failure::TLS;
  if (anyOf(err, {kTimeout, "timed out", "timeout"})) return Failure::TCPTimeout;
  return Failure::Other;
}

std::string_view failureName(Failure f) {
  switch (f) {
    case Failure::None: return "none";
    case Failure::NoRoute: return "no_route";
    case Failure::DNSTimeout: return "dns_timeout";
    case Failure::NameNotFound: return "name_not_found";
    case Failure::DNSServerFailure: return "dns_server_failure";
    case Failure::TCPRefused: return "tcp_refused";
    case Failure::TCPTimeout: return "tcp_timeout";
    case Failure::TLS: return "tls";
    case Failure::HTTPStatus: return "http_status";
    case Failure::Other: return "other";
  }
  return "other";
}

bool isDNSFailure(Failure f) {
  return f == Failure::DNSTimeout || f == Failure::NameNotFound || f == Failure::DNSServerFailure;
}

std::string_view dnsReason(Failure f) {
  switch (f) {
    case Failure::DNSTimeout: return kTimeout;
    case Failure::NameNotFound: return kNoSuchHost;
    case Failure::DNSServerFailure: return kServerFailure;
    default: return "";
  }
}

std::string lookupError(std::string_view host, Failure f, std::string_view server) {
  std::string out = "lookup ";
  out += host;
  if (!server.empty()) {
    out += " on ";
    out += server;
  }
  out += ": ";
  out += dnsReason(f);
  return out;
}

std::string httpStatusError(int status, std::string_view reason) {
  return trimSpace(strf("HTTP %d %s", status, std::string(reason).c_str()));
}

}  // namespace corvane::net
