#include "net/pathhints.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace corvane::net {

namespace {
std::mutex gMu;
std::condition_variable gChanged;
PathHints gHints;
bool gHeld = false;  // a look is under way
// What it heard so far.
bool gGatewayHeard = false, gAddressHeard = false, gResolverHeard = false;

void note(bool& heard) {
  {
    std::lock_guard<std::mutex> lk(gMu);
    heard = true;
  }
  gChanged.notify_all();
}

Deadline soonest(Deadline d) {
  const Deadline bound = Clock::now() + std::chrono::duration_cast<Clock::duration>(kSilentWayLimit);
  return bound < d ? bound : d;
}

bool inNet(const IPAddr& a, const char* cidr) {
  auto n = parseCIDR(cidr);
  return n && n->contains(a);
}
}  // namespace

void setPathHints(const PathHints& h) {
  {
    std::lock_guard<std::mutex> lk(gMu);
    gHints = h;
    gHeld = false;
  }
  gChanged.notify_all();
}

void holdPathHints() {
  std::lock_guard<std::mutex> lk(gMu);
  gHeld = true;
  gGatewayHeard = gAddressHeard = gResolverHeard = false;
}

void releasePathHints() {
  {
    std::lock_guard<std::mutex> lk(gMu);
    gHeld = false;
  }
  gChanged.notify_all();
}

void noteGatewayAnswered() { note(gGatewayHeard); }
void noteAddressAnswered() { note(gAddressHeard); }
void noteResolverAnswered() { note(gResolverHeard); }

void awaitPathHints(Way way) {
  std::unique_lock<std::mutex> lk(gMu);
  gChanged.wait(lk, [&] {
    if (!gHeld) return true;
    switch (way) {
      case Way::Local: return gGatewayHeard || gAddressHeard;
      case Way::Address: return gAddressHeard;
      case Way::Name: return gAddressHeard && gResolverHeard;
    }
    return true;
  });
}

PathHints pathHints() {
  std::lock_guard<std::mutex> lk(gMu);
  return gHints;
}

bool isPublicAddress(const IPAddr& a) {
  if (!a.isGlobalUnicast()) return false;
  for (const char* n : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10", "fc00::/7"})
    if (inNet(a, n)) return false;
  return true;
}

Deadline boundSystemLookup(Deadline d) { return pathHints().dnsSilent ? soonest(d) : d; }

Deadline boundServerLookup(const std::string& servers, Deadline d) {
  if (servers.empty()) return boundSystemLookup(d);
  bool allPublic = true;
  size_t start = 0;
  while (start <= servers.size()) {
    size_t comma = servers.find(',', start);
    std::string one = servers.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string host, port;
    if (!splitHostPort(one, host, port)) host = one;
    auto ip = parseIP(host);
    if (!ip || !isPublicAddress(*ip)) allPublic = false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const PathHints h = pathHints();
  const bool silent = allPublic ? (h.publicDNSSilent || h.directSilent) : h.dnsSilent;
  return silent ? soonest(d) : d;
}

bool onSilentWay(const IPAddr& a) {
  const PathHints h = pathHints();
  if (!h.directSilent) return false;
  if (h.gatewaySilent) return !a.isLoopback();
  // A private address is this side of the gateway: its silence was never
  // measured, so it keeps its whole limit.
  return isPublicAddress(a);
}

namespace {
// A private, shared or link-local address: this side of the gateway, where
// the look measured nothing.
bool thisSideOfTheGateway(const IPAddr& a) {
  if (a.isLinkLocalUnicast()) return true;
  for (const char* n : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10", "fc00::/7"})
    if (inNet(a, n)) return true;
  return false;
}

bool silentPeer(const SockAddr& to, const PathHints& h) {
  if (onSilentWay(to.ip())) return true;
  // Behind a firewall that lets only the web out, the other ports.
  const int port = to.port();
  return h.otherPortsSilent && port != 80 && port != 443 && !thisSideOfTheGateway(to.ip());
}
}  // namespace

Deadline boundConnect(const std::vector<SockAddr>& to, Deadline d) {
  if (to.empty()) return d;
  const PathHints h = pathHints();
  for (const auto& a : to)
    if (!silentPeer(a, h)) return d;
  return soonest(d);
}

Deadline boundDatagram(const SockAddr& peer, Deadline d) {
  const IPAddr a = peer.ip();
  if (onSilentWay(a)) return soonest(d);
  // The datagram probes ask servers on the internet only; a peer this side
  // of the gateway was never measured.
  return pathHints().udpSilent && !thisSideOfTheGateway(a) ? soonest(d) : d;
}

bool environmentProxySet() {
  for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    if (const char* p = std::getenv(v); p && *p) return true;
  return false;
}

Duration boundHTTPConnect(Duration connectTimeout) {
  const PathHints h = pathHints();
  auto atMost = [&](Duration cap) { return connectTimeout.count() > 0 && connectTimeout < cap ? connectTimeout : cap; };
  // The connect limit covers the name lookup and the TLS handshake too.
  if (!h.directSilent && !h.dnsSilent) return h.webSilent ? atMost(kSilentWebStall) : connectTimeout;
  // Through a proxy the connection goes to the proxy, whose way the look
  // judged on its own.
  if (environmentProxySet()) return h.webSilent ? atMost(kSilentWebStall) : connectTimeout;
  return atMost(kSilentWayLimit);
}

}  // namespace corvane::net
