// Host and port of what a user names as a site: "https://host:8443/x",
// "HTTP://host", "host:8080/path", "[2001:db8::1]:443". One reading shared
// by every probe that takes the -url text, so the URL test, the TLS audit
// and the port check talk to the same host and port.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

struct URLTarget {
  std::string scheme;  // lower case; "" when the text names none
  std::string host;    // without userinfo, port or IPv6 brackets
  int port = 0;        // the explicit port; 0 when none (or not a valid port)
};

URLTarget splitURLTarget(std::string_view text);

// Whether `text` begins with "scheme://" for this (lower-case) scheme, in
// any letter case: schemes are case-insensitive.
bool hasURLScheme(std::string_view text, std::string_view scheme);

}  // namespace corvane
