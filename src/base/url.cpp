#include "base/url.h"

#include <arpa/inet.h>

#include "base/text.h"

namespace corvane {

namespace {

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
int unhex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string quoteURLText(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += strf("\\x%02x", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

bool hostCharOK(unsigned char c) {
  if (c >= 0x80 || isAlnum(c)) return true;
  return std::string_view("-_.~!$&'()*+,;=:[]<>\"").find(static_cast<char>(c)) != std::string_view::npos;
}

// Percent-decoding; host mode also rejects characters a host cannot hold.
std::string unescape(std::string_view s, bool host, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size() + 0 || unhex(static_cast<unsigned char>(s[i + 1])) < 0 ||
          unhex(static_cast<unsigned char>(s[i + 2])) < 0) {
        return "invalid URL escape " + quoteURLText(s.substr(i, 3));
      }
      int v = unhex(static_cast<unsigned char>(s[i + 1])) * 16 + unhex(static_cast<unsigned char>(s[i + 2]));
      if (host && v < 0x80 && s.substr(i, 3) != "%25" && !hostCharOK(static_cast<unsigned char>(v)))
        return "invalid URL escape " + quoteURLText(s.substr(i, 3));
      out += static_cast<char>(v);
      i += 2;
      continue;
    }
    if (host && !hostCharOK(c)) return "invalid character " + quoteURLText(s.substr(i, 1)) + " in host name";
    out += static_cast<char>(c);
  }
  return "";
}

bool validOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  for (char c : p.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (isAlnum(c)) continue;
    if (std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return true;
}

std::string parseHost(std::string_view h, std::string& out) {
  std::string_view colonPort;
  if (!h.empty() && h[0] == '[') {
    auto i = h.rfind(']');
    if (i == std::string_view::npos) return "missing ']' in host";
    colonPort = h.substr(i + 1);
  } else if (auto i = h.rfind(':'); i != std::string_view::npos) {
    colonPort = h.substr(i);
  }
  if (!validOptionalPort(colonPort)) return "invalid port " + quoteURLText(colonPort) + " after host";
  return unescape(h, true, out);
}

// Keeps the path as written when it is a valid encoding; otherwise escapes
// the decoded path.
std::string escapePath(const std::string& decoded, const std::string& raw) {
  bool rawOK = true;
  for (size_t i = 0; i < raw.size() && rawOK; ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '%') {
      rawOK = i + 2 < raw.size() + 0 && unhex(static_cast<unsigned char>(raw[i + 1])) >= 0 &&
              unhex(static_cast<unsigned char>(raw[i + 2])) >= 0;
      continue;
    }
    rawOK = isAlnum(c) || std::string_view("-_.~!$&'()*+,;=:@[]/").find(static_cast<char>(c)) != std::string_view::npos;
  }
  if (rawOK) return raw;
  std::string out;
  for (unsigned char c : decoded) {
    if (isAlnum(c) || std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos)
      out += static_cast<char>(c);
    else
      out += strf("%%%02X", c);
  }
  return out;
}

// Bytes no URL may carry unescaped on the wire.
std::string escapeWire(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}')
      out += strf("%%%02X", c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::string ParsedURL::hostname() const {
  if (!host.empty() && host[0] == '[') {
    auto i = host.find(']');
    return i == std::string::npos ? host.substr(1) : host.substr(1, i - 1);
  }
  auto i = host.rfind(':');
  return i == std::string::npos ? host : host.substr(0, i);
}

std::string ParsedURL::port() const {
  std::string h = host;
  if (!h.empty() && h[0] == '[') {
    auto i = h.find(']');
    h = i == std::string::npos ? "" : h.substr(i + 1);
  }
  auto i = h.rfind(':');
  return i == std::string::npos ? "" : h.substr(i + 1);
}

std::string ParsedURL::str() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!scheme.empty() || !host.empty() || hasUserinfo) {
    out += "//";
    if (hasUserinfo) out += userinfo + "@";
    // The host is kept decoded: a "%" in it (an IPv6 zone) goes out as
    // "%25", so the text reads back as the same host.
    std::string h;
    for (char c : host) h += c == '%' ? std::string("%25") : std::string(1, c);
    out += escapeWire(h);
  }
  std::string p = escapePath(path, rawPath);
  if (!p.empty() && p[0] != '/' && !host.empty()) out += "/";
  out += p;
  if (!rawQuery.empty()) out += "?" + escapeWire(rawQuery);
  if (!fragment.empty()) out += "#" + escapeWire(fragment);
  return out;
}

std::string parseURL(std::string_view raw, ParsedURL& out) {
  out = ParsedURL{};
  auto fail = [&](const std::string& why) { return "parse " + quoteURLText(raw) + ": " + why; };
  std::string_view rest = raw;
  std::string_view frag;
  if (auto h = rest.find('#'); h != std::string_view::npos) {
    frag = rest.substr(h + 1);
    rest = rest.substr(0, h);
  }
  for (unsigned char c : raw)
    if (c < 0x20 || c == 0x7f) return fail("net/url: invalid control character in URL");
  if (rest.empty() && frag.empty()) return fail("empty url");
  std::string fragDecoded;
  if (auto e = unescape(frag, false, fragDecoded); !e.empty()) return fail(e);
  out.fragment = std::string(frag);

  // Scheme: letters first, then letters, digits, "+", "-", "." up to ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      out.scheme = toLower(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    out.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (!startsWith(rest, "/")) {
    if (!out.scheme.empty()) {
      // Opaque form ("mailto:x"): nothing of ours uses it; keep it as path.
      out.path = std::string(rest);
      out.rawPath = out.path;
      return "";
    }
    auto colon = rest.find(':');
    auto slash = rest.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
      return fail("first path segment in URL cannot contain colon");
  }
  if ((!out.scheme.empty() || !startsWith(rest, "///")) && startsWith(rest, "//")) {
    std::string_view authority = rest.substr(2);
    rest = "";
    if (auto s = authority.find('/'); s != std::string_view::npos) {
      rest = authority.substr(s);
      authority = authority.substr(0, s);
    }
    std::string_view hostPart = authority;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      hostPart = authority.substr(at + 1);
      std::string_view ui = authority.substr(0, at);
      std::string decodedHost;
      if (auto e = parseHost(hostPart, decodedHost); !e.empty()) return fail(e);
      if (!validUserinfo(ui)) return fail("net/url: invalid userinfo");
      std::string tmp;
      if (auto e = unescape(ui, false, tmp); !e.empty()) return fail(e);
      out.userinfo = std::string(ui);
      out.hasUserinfo = true;
      out.host = decodedHost;
    } else {
      if (auto e = parseHost(hostPart, out.host); !e.empty()) return fail(e);
    }
  }
  if (auto e = unescape(rest, false, out.path); !e.empty()) return fail(e);
  out.rawPath = std::string(rest);
  return "";
}

std::string normalizeTestURL(std::string_view raw) {
  std::string t = trimSpace(raw);
  // Schemes are case-insensitive: "HTTP://x" already names one.
  if (hasURLScheme(t, "http") || hasURLScheme(t, "https")) return t;
  return "https://" + t;
}

bool hasURLScheme(std::string_view text, std::string_view scheme) {
  if (text.size() < scheme.size() + 3) return false;
  return toLower(text.substr(0, scheme.size())) == scheme && text.substr(scheme.size(), 3) == "://";
}

bool isValidHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.find(':') != std::string_view::npos) {
    std::string addr(host.substr(0, host.find('%')));
    in6_addr a6{};
    return ::inet_pton(AF_INET6, addr.c_str(), &a6) == 1;
  }
  if (host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  size_t label = 0;
  for (unsigned char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!(isAlnum(c) || c == '-' || c == '_' || c >= 0x80)) return false;
    if (++label > 63) return false;
  }
  return label > 0;
}

std::string parseURLTarget(std::string_view text, URLTarget& out) {
  out = URLTarget{};
  const std::string target = normalizeTestURL(text);
  ParsedURL p;
  if (std::string e = parseURL(target, p); !e.empty()) return e;
  const std::string host = p.hostname();
  const std::string port = p.port();
  // The parser checked the port as written; the host and port here are read
  // from the decoded host, where an escaped ":", "[" or "]" is plain text.
  // Brackets hold an IPv6 address and nothing else, only a port may follow
  // them, and a port is digits: anything else is a host no probe can reach
  // (an escaped "[" must not open a pair that the parser then reads as one).
  const bool bracketed = !p.host.empty() && p.host[0] == '[';
  const size_t close = bracketed ? p.host.find(']') : std::string::npos;
  const bool digits = port.find_first_not_of("0123456789") == std::string::npos;
  if ((bracketed && (close == std::string::npos || host.find(':') == std::string::npos ||
                     !validOptionalPort(std::string_view(p.host).substr(close + 1)))) ||
      !digits || !isValidHost(host))
    return "parse " + quoteURLText(target) + ": invalid host " +
           quoteURLText(bracketed || !digits ? p.host : host);
  out.scheme = p.scheme;
  out.host = host;
  if (!port.empty()) {
    if (port.size() > 5) return "parse " + quoteURLText(target) + ": invalid port " + quoteURLText(port);
    int n = 0;
    for (char c : port) n = n * 10 + (c - '0');
    if (n < 1 || n > 65535) return "parse " + quoteURLText(target) + ": invalid port " + quoteURLText(port);
    out.port = n;
  }
  return "";
}

URLTarget splitURLTarget(std::string_view text) {
  URLTarget t;
  if (!parseURLTarget(text, t).empty()) return URLTarget{};
  return t;
}

}  // namespace corvane
