// The single-suite TLS 1.2 probe. The system's OpenSSL cannot offer RC4 or
// 3DES suites at all, so — as TLS scanners do — we write a ClientHello of
// our own that offers exactly one suite and only read the server's first
// handshake message: a ServerHello that selects the offered suite means
// the server accepts it. No key exchange follows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::tlshello {

// TLS 1.2 ClientHello record offering only `suite`, with SNI (omitted for
// an empty name or an IP literal), supported groups, EC point formats,
// signature algorithms and the renegotiation-info extension.
std::string buildClientHello(std::uint16_t suite, const std::string& serverName);

enum class Status {
  NeedMore,     // the bytes so far do not hold the first handshake message yet
  ServerHello,  // parsed: version and suite are set
  Alert,        // the server answered with an alert record
  Malformed,    // anything else: not TLS, bad lengths, another message first
};

struct Reply {
  Status status = Status::NeedMore;
  std::uint16_t version = 0;  // ServerHello legacy_version
  std::uint16_t suite = 0;    // cipher suite the server selected
  std::uint8_t alert = 0;     // alert description when status is Alert
};

// Reads the server's first handshake message from the bytes received so
// far. Pure: the caller feeds everything received and calls again while
// NeedMore. A handshake message may span several records.
Reply parseServerReply(std::string_view data);

// The server accepted the suite: a TLS 1.2 ServerHello selecting it.
inline bool accepts(const Reply& r, std::uint16_t offered) {
  return r.status == Status::ServerHello && r.version == 0x0303 && r.suite == offered;
}

}  // namespace corvane::tlshello
