// What the run's quick look learnt about the ways out, read by the lookups,
// the dialer and the HTTP client, so that a way known to be silent costs a
// short limit instead of its whole one. Nothing is skipped: every probe
// still asks, and a way that has come back answers within the short limit.
// Only silence is bounded (a time-out), never a way that failed fast or
// answered slowly: those cost little already, or are being measured.
#pragma once

#include <chrono>
#include <vector>

#include "base/json_writer.h"  // Duration
#include "net/ip.h"
#include "net/lookup.h"  // Clock, Deadline

namespace corvane::net {

struct PathHints {
  bool dnsSilent = false;     // the system's resolvers took questions and never answered
  bool publicDNSSilent = false;  // the public resolvers took questions and never answered
  bool directSilent = false;  // connections to public addresses time out (nothing past the gateway answers)
  bool webSilent = false;     // web peers accept the connection and never send a byte
  bool gatewaySilent = false;  // not even the gateway answered: nothing past this host does
  bool udpSilent = false;      // datagrams to public peers went unanswered
  bool otherPortsSilent = false;  // past the gateway only web ports (80, 443) take connections
};

// Process-wide: the run sets them after its quick look and clears them
// when it ends (a schedule sample looks again).
void setPathHints(const PathHints& h);
PathHints pathHints();

// Probes may start beside the look (the pings, whose twenty seconds would
// otherwise follow it). They wait here for what it learns about their way,
// and no longer: a peer this side of the gateway until the look heard the
// gateway, a public address until it heard one, a name until it heard a
// public address and a configured resolver; or until the look ended. Without
// a look under way nothing waits.
enum class Way { Local, Address, Name };
void holdPathHints();        // a look is starting; setPathHints ends the hold
void releasePathHints();     // the look ended without hints (it failed)
void noteGatewayAnswered();  // the look heard the gateway
void noteAddressAnswered();  // ... a public address (the gateway forwards)
void noteResolverAnswered(); // ... a configured resolver
void awaitPathHints(Way way);

// How long a question on a way found silent may wait: a resolver or a host
// that has come back answers well within it (a SYN or a DNS question is one
// round trip, under 300 ms on any terrestrial link, Brazil to Europe
// included); a dead way costs that, not the whole limit.
inline constexpr Duration kSilentWayLimit = std::chrono::milliseconds(300);
// How long a web exchange (its TLS handshake included) may go without a byte
// once web peers were seen to accept and stay silent: a live server answers
// a handshake or a request within a second or two.
inline constexpr Duration kSilentWebStall = std::chrono::seconds(2);

// An address past the gateway: not loopback, link-local, private
// (RFC 1918, fc00::/7) or shared (100.64/10).
bool isPublicAddress(const IPAddr& a);

// The deadline of a lookup through the system resolver.
Deadline boundSystemLookup(Deadline d);
// The deadline of a lookup sent to given servers ("1.1.1.1:53,[::1]:53"):
// public ones are bounded by the public resolvers' silence, others by the
// configured resolvers'.
Deadline boundServerLookup(const std::string& servers, Deadline d);
// True when `a` lies on a way found silent: past the gateway when
// direct connections are silent, anywhere but this host when the gateway is.
bool onSilentWay(const IPAddr& a);
// The deadline of a connection to these addresses (bounded when every one
// lies on a silent way, or is a port other than 80 and 443 past the gateway
// where only the web ports were seen to take connections).
Deadline boundConnect(const std::vector<SockAddr>& to, Deadline d);
// The deadline of a datagram's reply from `peer`: bounded on a silent way,
// and from any peer past the gateway once datagrams were seen not to come
// back.
Deadline boundDatagram(const SockAddr& peer, Deadline d);
// True when the environment names a proxy for web requests.
bool environmentProxySet();
// The connect limit of an HTTP request (0 = none): bounded when
// direct connections are silent and no proxy of the environment carries it,
// or when web peers were seen to accept and stay silent (the handshake then
// never ends).
Duration boundHTTPConnect(Duration connectTimeout);

}  // namespace corvane::net
