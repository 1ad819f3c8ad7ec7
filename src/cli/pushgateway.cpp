#include "cli/pushgateway.h"

#include <unistd.h>

#include "base/text.h"
#include "base/url.h"
#include "base/userinfo.h"
#include "net/http.h"

namespace corvane {

namespace {

bool plainLabelValue(std::string_view v) {
  if (v.empty()) return false;
  for (char c : v) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// RFC 4648 base64url, the form the gateway takes in a path.
std::string base64URL(std::string_view in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += abc[v & 63];
  }
  if (size_t rest = in.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += rest == 2 ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string checkPushGatewayURL(std::string_view url) {
  ParsedURL p;
  if (std::string e = parseURL(url, p); !e.empty()) return e;
  if (p.scheme != "http" && p.scheme != "https") return "not an http or https URL";
  if (p.hostname().empty()) return "no host";
  if (!p.rawQuery.empty() || !p.fragment.empty()) return "a query or fragment has no place in the gateway's address";
  return "";
}

std::string pushGroupURL(std::string_view url, std::string_view instance) {
  std::string base(url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  base += "/metrics/job/";
  base += kPushJob;
  if (plainLabelValue(instance)) return base + "/instance/" + std::string(instance);
  // The gateway reads "=" as the empty value: an empty segment would break
  // the path.
  return base + "/instance@base64/" + (instance.empty() ? std::string("=") : base64URL(instance));
}

std::string pushMetrics(std::string_view url, std::string_view instance, const std::string& text, Duration timeout) {
  http::Request req;
  req.method = "PUT";
  req.url = pushGroupURL(url, instance);
  req.body = text;
  req.timeout = timeout;
  // The credentials of the URL go to that gateway only.
  req.followRedirects = false;
  req.headers.push_back({"Content-Type", "text/plain; version=0.0.4; charset=utf-8"});
  http::Response resp = http::perform(req);
  std::string e;
  if (!resp.error.empty()) {
    e = resp.error;
  } else if (resp.status < 200 || resp.status > 299) {
    std::string why = trimSpace(resp.body.substr(0, 200));
    e = trimSpace(strf("HTTP %d %s%s%s", resp.status, resp.reason.c_str(), why.empty() ? "" : ": ", why.c_str()));
  }
  // Whatever the library or the peer wrote, the password is not repeated.
  hideURLPasswordIn(e, url);
  return e;
}

std::string localHostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace corvane
