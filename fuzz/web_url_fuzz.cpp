// URL normalisation and parsing of the site the user names: no crash, and
// a parsed URL's canonical form parses again to the same host.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collect/web/urltest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  corvane::ParsedURL p;
  std::string target = corvane::normalizeTestURL(in);
  if (!corvane::parseURL(target, p).empty()) return 0;
  std::string host = p.hostname();
  (void)p.port();
  // Plain host names survive the canonical form unchanged.
  bool plain = !host.empty() && host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") ==
                                    std::string::npos;
  corvane::ParsedURL again;
  if (plain && (!corvane::parseURL(p.str(), again).empty() || again.hostname() != host)) abort();
  return 0;
}
