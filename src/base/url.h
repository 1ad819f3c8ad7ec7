// URLs as this program reads them: one parser, shared by the HTTP client's
// callers and by every probe that takes the site a user names (-url), so
// the URL test, the TLS audit, the port check and the report all see the
// same host and port.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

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

// Quoted text as error messages show URLs: printable UTF-8 kept, the rest
// escaped.
std::string quoteURLText(std::string_view s);

// Whether `text` begins with "scheme://" for this (lower-case) scheme, in
// any letter case: schemes are case-insensitive.
bool hasURLScheme(std::string_view text, std::string_view scheme);

// Whether `host` (decoded, without brackets) is something a connection can
// be made to: an IPv4 or IPv6 address (with an optional "%zone"), or a DNS
// name of at most 253 characters whose dot-separated labels of 1 to 63
// bytes hold letters, digits, "-", "_" or non-ASCII bytes (a name in UTF-8,
// left to the resolver). A trailing dot is allowed.
bool isValidHost(std::string_view host);

struct URLTarget {
  std::string scheme;  // lower case, as tested ("https" when none was given)
  std::string host;    // decoded; without userinfo, port or IPv6 brackets
  int port = 0;        // the explicit port; 0 when none
};

// The site a user names ("https://host:8443/x", "HTTP://host",
// "host:8080/path", "[2001:db8::1]:443"), read by the URL test's
// scheme-prefix rule and the one parser. Returns "" or why it is no site:
// the parser's error, or `parse "<url>": invalid host "<host>"` when the
// host is not a valid name or address (a percent-escape cannot smuggle "["
// or other characters into it).
std::string parseURLTarget(std::string_view text, URLTarget& out);
// The same, with an empty target when the text is no site.
URLTarget splitURLTarget(std::string_view text);

}  // namespace corvane
