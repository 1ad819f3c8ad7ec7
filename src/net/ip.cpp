#include "net/ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/text.h"

namespace corvane::net {

namespace {
constexpr std::array<uint8_t, 12> kV4Prefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
}

IPAddr IPAddr::fromV4(const void* fourBytes) {
  IPAddr a;
  std::copy(kV4Prefix.begin(), kV4Prefix.end(), a.b.begin());
  std::memcpy(&a.b[12], fourBytes, 4);
  return a;
}

IPAddr IPAddr::fromV6(const void* sixteenBytes) {
  IPAddr a;
  std::memcpy(a.b.data(), sixteenBytes, 16);
  return a;
}

bool IPAddr::is4() const { return std::equal(kV4Prefix.begin(), kV4Prefix.end(), b.begin()); }

std::string IPAddr::str() const {
  if (is4()) return strf("%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
  uint16_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
  // Longest run of two or more zero groups becomes "::" (the first one on a tie).
  int bestStart = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    out += strf("%x", g[i]);
  }
  return out;
}

bool IPAddr::isUnspecified() const {
  if (is4()) return b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 0;
  return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
}

bool IPAddr::isLoopback() const {
  if (is4()) return b[12] == 127;
  for (int i = 0; i < 15; ++i)
    if (b[i] != 0) return false;
  return b[15] == 1;
}

bool IPAddr::isLinkLocalUnicast() const {
  if (is4()) return b[12] == 169 && b[13] == 254;
  return b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
}

bool IPAddr::isMulticast() const {
  if (is4()) return (b[12] & 0xf0) == 0xe0;
  return b[0] == 0xff;
}

bool IPAddr::isGlobalUnicast() const {
  if (is4() && b[12] == 255 && b[13] == 255 && b[14] == 255 && b[15] == 255) return false;
  return !isUnspecified() && !isLoopback() && !isLinkLocalUnicast() && !isMulticast();
}

std::optional<IPAddr> parseIP(std::string_view s) {
  if (s.empty() || s.size() > 64) return std::nullopt;
  std::string z(s);
  if (z.find(':') == std::string::npos) {
    in_addr v4{};
    if (inet_pton(AF_INET, z.c_str(), &v4) != 1) return std::nullopt;
    return IPAddr::fromV4(&v4);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, z.c_str(), &v6) != 1) return std::nullopt;
  return IPAddr::fromV6(&v6);
}

bool isIPLiteral(std::string_view s) { return parseIP(s).has_value(); }

std::optional<IPNet> parseCIDR(std::string_view s) {
  auto slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = parseIP(s.substr(0, slash));
  if (!ip) return std::nullopt;
  std::string_view bits = s.substr(slash + 1);
  if (bits.empty() || bits.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : bits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  bool v4 = s.substr(0, slash).find(':') == std::string_view::npos;
  if (n > (v4 ? 32 : 128)) return std::nullopt;
  IPNet net;
  net.ip = *ip;
  net.bits = v4 ? n + 96 : n;
  return net;
}

bool IPNet::contains(const IPAddr& a) const {
  // An IPv4 block never contains a plain IPv6 address.
  if (bits >= 96 && ip.is4() && !a.is4()) return false;
  int full = bits / 8, rest = bits % 8;
  for (int i = 0; i < full; ++i)
    if (ip.b[i] != a.b[i]) return false;
  if (rest) {
    uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
    if ((ip.b[full] & mask) != (a.b[full] & mask)) return false;
  }
  return true;
}

// ------------------------------------------------------------ socket address

SockAddr SockAddr::from(const IPAddr& ip, int port) {
  SockAddr out;
  if (ip.is4()) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out.ss);
    in->sin_family = AF_INET;
    std::memcpy(&in->sin_addr, &ip.b[12], 4);
    out.len = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.ss);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, ip.b.data(), 16);
    out.len = sizeof(sockaddr_in6);
  }
  out.setPort(port);
  return out;
}

std::optional<SockAddr> SockAddr::fromSockaddr(const sockaddr* sa, socklen_t len) {
  if (!sa) return std::nullopt;
  socklen_t want = sa->sa_family == AF_INET ? sizeof(sockaddr_in) : sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : 0;
  if (want == 0 || len < want) return std::nullopt;
  SockAddr out;
  std::memcpy(&out.ss, sa, want);
  out.len = want;
  return out;
}

IPAddr SockAddr::ip() const {
  if (family() == AF_INET) return IPAddr::fromV4(&reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr);
  if (family() == AF_INET6) return IPAddr::fromV6(&reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr);
  return IPAddr{};
}

int SockAddr::port() const {
  if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
  if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
  return 0;
}

void SockAddr::setPort(int port) {
  auto p = htons(static_cast<uint16_t>(port));
  if (family() == AF_INET) reinterpret_cast<sockaddr_in*>(&ss)->sin_port = p;
  if (family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = p;
}

std::string ipText(const SockAddr& a) {
  // An IPv4-mapped address on an AF_INET6 socket keeps its IPv6 spelling,
  // as the kernel reports it.
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.family() == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a.ss)->sin_addr, buf, sizeof buf);
  } else if (a.family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a.ss)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

std::string addrText(const SockAddr& a) { return joinHostPort(ipText(a), a.port()); }

// ------------------------------------------------------------- host:port text

std::string joinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  if (host.find(':') != std::string_view::npos) {
    out += '[';
    out += host;
    out += "]:";
  } else {
    out += host;
    out += ':';
  }
  out += port;
  return out;
}

std::string joinHostPort(std::string_view host, int port) { return joinHostPort(host, std::to_string(port)); }

bool splitHostPort(std::string_view hp, std::string& host, std::string& port, std::string* err) {
  auto fail = [&](const char* why) {
    if (err) *err = "address " + std::string(hp) + ": " + why;
    return false;
  };
  size_t i = hp.rfind(':');
  if (i == std::string_view::npos) return fail("missing port in address");
  size_t j = 0, k = 0;
  std::string_view h;
  if (hp[0] == '[') {
    size_t end = hp.find(']');
    if (end == std::string_view::npos) return fail("missing ']' in address");
    if (end + 1 == hp.size()) return fail("missing port in address");
    if (end + 1 != i) {
      if (hp[end + 1] == ':') return fail("too many colons in address");
      return fail("missing port in address");
    }
    h = hp.substr(1, end - 1);
    j = 1;
    k = end + 1;
  } else {
    h = hp.substr(0, i);
    if (h.find(':') != std::string_view::npos) return fail("too many colons in address");
  }
  if (hp.substr(j).find('[') != std::string_view::npos) return fail("unexpected '[' in address");
  if (hp.substr(k).find(']') != std::string_view::npos) return fail("unexpected ']' in address");
  host = std::string(h);
  port = std::string(hp.substr(i + 1));
  return true;
}

bool parseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
    if (s.size() == 1) return false;
  }
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace corvane::net
