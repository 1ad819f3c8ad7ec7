// The quick look: a few seconds at the start of the run that learn which
// ways out answer (link, gateway, the configured and a public resolver,
// TCP by address and by name, the web check, the proxy), all asked at once
// under one short limit, and a datagram to a public relay. The run bounds its long probes by it and the
// report names the broken layer from it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "model/endpoints.h"
#include "model/net.h"
#include "model/quicklook.h"
#include "net/pathhints.h"

namespace corvane {

struct QuickLookOptions {
  std::string gateway;                  // "" = none known
  std::vector<std::string> dnsServers;  // the configured resolvers; none: the system resolver is asked
  std::string publicDNS = endpoints::kCloudflareDNS + ":53";
  std::string probeName = endpoints::kMicrosoft;  // the name the resolvers are asked for
  // Catalogue endpoints by address (a public resolver's TCP ports) and by name.
  std::vector<std::string> addressTargets = {endpoints::kCloudflareDNS + ":443", endpoints::kGoogleDNS + ":53"};
  // Web ports and one that is not (mail submission): a firewall that lets
  // only the web out is told by the difference.
  std::vector<std::string> nameTargets = {endpoints::kOutlook + ":443", endpoints::kAzureLogin + ":443",
                                          endpoints::kSMTP + ":587"};
  std::string webURL = "http://" + endpoints::kConnectivityCheck + "/generate_204";
  // An HTTPS page of the catalogue, verified against the system's trust
  // store: a certificate it does not trust means TLS is re-signed on the path.
  std::string tlsURL = "https://" + endpoints::kOutlook + "/owa/healthcheck.htm";
  // A public STUN relay of the catalogue: a binding request that gets no
  // reply means datagrams to public peers do not come back.
  std::string udpTarget = endpoints::kTeamsRelay + ":3478";
  std::string proxy;  // "host:port" of the environment's proxy; "" = none
  std::string proxyShown;  // the same as shown (password masked)
  Duration limit = std::chrono::milliseconds(2500);  // every question
  bool ping = true;  // ask the gateway with ICMP echo first (tests on loopback turn it off)
};

QuickLookResult runQuickLook(bool linkUp, const QuickLookOptions& o);
// From the network configuration and the environment.
QuickLookResult RunQuickLook(const NetInfo& n);

// What the rest of the run may take as known silence.
net::PathHints pathHintsFrom(const QuickLookResult& q);

// "host:port" of a proxy URL ("http://u:p@proxy:3128" -> "proxy:3128");
// "" when it names none. The port defaults to 1080 for socks, else 80.
std::string proxyHostPort(const std::string& proxyURL);

}  // namespace corvane
