// Why an exchange failed, told once, by the lowest layer that failed.
//
// Every probe stores errors as text (records carry strings), so the layer
// keeps one wording per failure and reads its class back from that text:
//   lookup <host>[ on <server>]: i/o timeout          DNS time-out
//   lookup <host>[ on <server>]: no such host         name not found
//   lookup <host>[ on <server>]: server misbehaving   DNS server failure
//   dial tcp <addr>: connect: network is unreachable  no route / no address
//   lookup <host>: dial udp <server>: connect: ...    (also when no DNS server is routable)
//   dial tcp <addr>: connect: connection refused      TCP refused
//   dial tcp <addr>: i/o timeout                      TCP time-out
//   tls: <reason>                                      TLS failure
//   HTTP <code> <reason>                               HTTP status
// The HTTP client maps libcurl's texts onto the same words, so one missing
// DNS server reads alike in every section.
#pragma once

#include <string>
#include <string_view>

namespace corvane::net {

enum class Failure {
  None,
  NoRoute,           // no route to the network or host, or no usable address
  DNSTimeout,        // the resolver did not answer in time
  NameNotFound,      // NXDOMAIN, or no address of the family asked for
  DNSServerFailure,  // SERVFAIL, REFUSED, or the resolver could not be used
  TCPRefused,        // refused or reset: the peer (or a firewall) is there and said no
  TCPTimeout,        // no answer to the connection or an exchange on it
  TLS,               // handshake or certificate failure
  HTTPStatus,        // the exchange completed with an error status
  Other,
};

// The failure class of an error text of this program ("" is None).
Failure classifyFailure(std::string_view err);

// A short stable name of the class ("dns_timeout", "tcp_refused", ...), for
// machine-readable outputs.
std::string_view failureName(Failure f);

// True for the three classes a resolver causes.
bool isDNSFailure(Failure f);

// The reason words of the DNS classes ("i/o timeout", "no such host",
// "server misbehaving"); "" for other classes.
std::string_view dnsReason(Failure f);

// "lookup <host>: <reason>", or "lookup <host> on <server>: <reason>" when
// a fixed server was asked.
std::string lookupError(std::string_view host, Failure f, std::string_view server = "");

// "HTTP 503 Service Unavailable"-style text of a final status.
std::string httpStatusError(int status, std::string_view reason);

// ASCII-only case-insensitive substring test (folds A-Z only, so accented
// text is compared byte for byte).
bool containsFold(std::string_view text, std::string_view fragment);

// True when a connection error says the peer refused or reset the
// connection ("refused", "recusada", "reset", "actively refused"), in any
// ASCII case: a refusal proves that the peer is up.
bool isConnRefused(std::string_view err);

}  // namespace corvane::net
