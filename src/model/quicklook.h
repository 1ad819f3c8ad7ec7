// The run's first few seconds: which ways out answer. The rest of the run
// is bounded by what it learnt, and the report names the broken layer from
// it instead of listing each probe's symptom on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// One question of the look.
struct QuickProbe {
  std::string Check;    // "link", "gateway", "dns_configured", "dns_public", "tcp_address", "tcp_name", "web", "tls", "proxy", "udp"
  std::string Target;   // what was asked ("192.168.0.1", "1.1.1.1:443", "outlook.office365.com:443")
  bool Answered = false;
  bool Tried = false;   // false: nothing to ask (no gateway, no proxy)
  std::string Failure;  // the network layer's class name when it did not answer ("tcp_timeout")
  std::string Detail;   // the error text, or what answered ("HTTP 204", "icmp")
  long long Ms = 0;
};

struct QuickLookResult {
  bool LinkUp = false;            // an up adapter with an address and a way out
  bool GatewayAnswers = false;    // ping or a TCP answer, or traffic through it
  bool DNSAnswers = false;        // a configured resolver answered (a "no such name" too)
  bool DNSSilent = false;         // every configured resolver was asked and none said a word
  bool PublicDNSAnswers = false;  // the public resolver answered over UDP 53
  bool DirectAnswers = false;     // a TCP connect to a public address was accepted or refused
  bool DirectSilent = false;      // every such connect timed out
  bool NamesConnect = false;      // a TCP connect by name was accepted
  bool WebAnswers = false;        // the connectivity check's page came back (through the proxy when set)
  bool WebSilent = false;         // web peers accepted the connection and never sent a byte
  bool CaptivePortal = false;     // the check was answered by something else
  std::string Proxy;              // the proxy of the environment, its password masked; "" none
  bool ProxyAnswers = false;      // the proxy took the connection
  bool ProxyRefuses = false;      // the proxy answered 407 (authentication required)
  std::string Cause;              // see quickLookCause; "" when the ways out work
  // A catalogue host's HTTPS certificate was not one this machine trusts
  // while the plain web answered: something on the path re-signs TLS.
  bool TLSInspected = false;
  std::vector<QuickProbe> Probes;
  long long DurationMs = 0;
  // A STUN question to a public relay went unanswered: datagrams to public
  // peers do not come back (UDP blocked or dropped on the way).
  bool UDPSilent = false;
  // Web ports (80, 443) past the gateway took connections while every other
  // port asked (DNS over TCP, mail) was silent or refused.
  bool WebPortsOnly = false;
};

// The root cause the look points to, or "" when every way out it tried
// works. In order of the layer that fails first:
//   "sem_link"           no adapter with an address and a way out
//   "gateway_mudo"       the gateway and everything past it are silent
//   "internet_muda"      the gateway answers, nothing past it does
//   "captive_portal"     the web check was answered by a login page
//   "proxy_inacessivel"  the configured proxy does not take connections
//   "proxy_recusa"       the proxy asks for credentials (407)
//   "so_proxy"           direct connections are dropped, the web works through the proxy
//   "dns_mudo"           the resolvers are silent while addresses answer
//   "inspecao_tls"       HTTPS certificates are replaced on the path
//   "so_web"             a firewall lets only web ports out
std::string quickLookCause(const QuickLookResult& q);

// True when the cause leaves no way out at all: no link, a silent gateway,
// nothing past it, or a required proxy (direct ways silent too) that fails.
// Every failure that needed a way out is then one of its consequences.
bool silencesEveryWayOut(const QuickLookResult& q);

// A TCP question of the look (by address or by name): whether it asked a
// web port (80, 443), and whether the connection was taken (a refusal
// answers, but does not take it).
bool asksTCP(const QuickProbe& p);
bool onWebPort(const QuickProbe& p);
bool tookConnection(const QuickProbe& p);

// True when the cause is the office's policy rather than a fault: only the
// proxy leads out, or only web ports do. Direct pings past the gateway are
// then blocked by that policy, and so is a direct TCP port that
// `policyBlocksPort` names.
bool restrictedByPolicy(const QuickLookResult& q);
bool policyBlocksPort(const QuickLookResult& q, int port);

// Short words for a cause, for lines that name it ("DNS sem resposta").
std::string_view quickLookCauseText(std::string_view cause);

void writeValue(json::Writer& w, const QuickProbe& v);
void writeValue(json::Writer& w, const QuickLookResult& v);

}  // namespace corvane
