// The raw TLS probe. The system's OpenSSL cannot offer RC4, 3DES, export,
// anonymous or static-DH suites at all, and it refuses to even start an old
// handshake below its security level, so — as TLS scanners do — we write a
// ClientHello of our own and only read the server's first handshake
// message: a ServerHello tells which version and suite the server chose.
// No key exchange follows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tlshello {

constexpr std::uint16_t kTLS10 = 0x0301, kTLS11 = 0x0302, kTLS12 = 0x0303, kTLS13 = 0x0304;

struct HelloOptions {
  // The one version offered. TLS 1.0-1.2 go in legacy_version; TLS 1.3 is
  // offered only through supported_versions, with an x25519 key share.
  std::uint16_t version = kTLS12;
  std::vector<std::uint16_t> suites;  // in preference order
  std::string serverName;             // SNI; omitted when empty or an IP literal
};

// One ClientHello record: supported groups (EC and finite-field), point
// formats, signature algorithms (TLS 1.2 and up, SHA-1 included so that old
// certificates can still be served), renegotiation info, and for TLS 1.3
// supported_versions and key_share.
std::string buildClientHello(const HelloOptions& o);
// A TLS 1.2 ClientHello offering only `suite`.
std::string buildClientHello(std::uint16_t suite, const std::string& serverName);

enum class Status {
  NeedMore,     // the bytes so far do not hold the first handshake message yet
  ServerHello,  // parsed: version and suite are set
  Alert,        // the server answered with an alert record
  Malformed,    // anything else: not TLS, bad lengths, another message first
};

struct Reply {
  Status status = Status::NeedMore;
  std::uint16_t version = 0;     // ServerHello legacy_version
  std::uint16_t suite = 0;       // cipher suite the server selected
  std::uint8_t alert = 0;        // alert description when status is Alert
  std::uint16_t negotiated = 0;  // supported_versions when present, else version
};

// Reads the server's first handshake message from the bytes received so
// far. Pure: the caller feeds everything received and calls again while
// NeedMore. A handshake message may span several records.
Reply parseServerReply(std::string_view data);

// The server accepted the suite: a TLS 1.2 ServerHello selecting it.
inline bool accepts(const Reply& r, std::uint16_t offered) {
  return r.status == Status::ServerHello && r.negotiated == kTLS12 && r.suite == offered;
}

}  // namespace corvane::tlshello
