// The site a user names, read by the one parser every probe shares: no
// crash, and an accepted site's canonical form (the text the request is
// sent with) reads back as the same host and port, so the request, the
// TLS audit, the port check and the report can never disagree on it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  corvane::URLTarget site;
  if (!corvane::parseURLTarget(in, site).empty()) {
    if (!corvane::splitURLTarget(in).host.empty()) abort();
    return 0;
  }
  if (!corvane::isValidHost(site.host) || site.port < 0 || site.port > 65535) abort();
  corvane::ParsedURL p;
  if (!corvane::parseURL(corvane::normalizeTestURL(in), p).empty()) abort();
  corvane::URLTarget again;
  if (!corvane::parseURLTarget(p.str(), again).empty() || again.host != site.host || again.port != site.port ||
      again.scheme != site.scheme)
    abort();
  return 0;
}
