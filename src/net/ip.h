// The one IP address type of the program, the socket address built from it,
// and the host:port texts every probe reads and writes.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::net {

// An IP address in 16-byte form; IPv4 is kept IPv4-mapped (::ffff:a.b.c.d)
// so IPv4 and IPv4-mapped IPv6 compare and match alike.
struct IPAddr {
  std::array<uint8_t, 16> b{};

  static IPAddr fromV4(const void* fourBytes);
  static IPAddr fromV6(const void* sixteenBytes);

  bool is4() const;         // IPv4 or IPv4-mapped
  std::string str() const;  // dotted for IPv4, RFC 5952 form for IPv6
  bool isUnspecified() const;
  bool isLoopback() const;
  bool isLinkLocalUnicast() const;
  bool isMulticast() const;
  // Neither unspecified, loopback, link-local, multicast nor the IPv4
  // broadcast address: an address a route to the internet can carry.
  bool isGlobalUnicast() const;
  bool operator==(const IPAddr&) const = default;
};

// Strict textual parse (no zones, no leading zeros in IPv4 parts, no
// brackets); IPv4 is recognised by the absence of ':'.
std::optional<IPAddr> parseIP(std::string_view s);
bool isIPLiteral(std::string_view s);

struct IPNet {
  IPAddr ip;     // the address as written (not masked)
  int bits = 0;  // prefix length over the 16-byte form (IPv4 /24 is 120)
  bool contains(const IPAddr& a) const;
};
// "a.b.c.d/n" or "x::y/n".
std::optional<IPNet> parseCIDR(std::string_view s);

// A socket address (IP and port) ready for connect(). Built from an IPAddr,
// IPv4 becomes AF_INET and everything else AF_INET6.
struct SockAddr {
  sockaddr_storage ss{};
  socklen_t len = 0;

  static SockAddr from(const IPAddr& ip, int port);
  // From what the kernel or a resolver handed over; nullopt for families
  // other than IPv4 and IPv6.
  static std::optional<SockAddr> fromSockaddr(const sockaddr* sa, socklen_t len);

  int family() const { return ss.ss_family; }
  const sockaddr* sa() const { return reinterpret_cast<const sockaddr*>(&ss); }
  IPAddr ip() const;
  int port() const;
  void setPort(int port);
};

// "1.2.3.4" / "2001:db8::1" (no port, no brackets).
std::string ipText(const SockAddr& a);
// "1.2.3.4:5" / "[2001:db8::1]:5".
std::string addrText(const SockAddr& a);

// host:port, with the host in brackets when it contains ':'.
std::string joinHostPort(std::string_view host, std::string_view port);
std::string joinHostPort(std::string_view host, int port);

// Splits "host:port" or "[v6]:port". On failure returns false and fills err
// with a text like "address x: missing port in address".
bool splitHostPort(std::string_view hostport, std::string& host, std::string& port, std::string* err = nullptr);

// Strict decimal integer with an optional sign; false on anything else or
// overflow of int.
bool parseInt(std::string_view s, int& out);

}  // namespace corvane::net
