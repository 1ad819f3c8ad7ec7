#include "collect/web/quicklook.h"

#include <sys/socket.h>

#include <functional>
#include <random>
#include <thread>

#include "base/text.h"
#include "base/url.h"
#include "net/dial.h"
#include "net/echo.h"
#include "net/failure.h"
#include "net/http.h"
#include "net/lookup.h"

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

void setFailure(QuickProbe& p, const std::string& err) {
  p.Detail = err;
  p.Failure = std::string(net::failureName(net::classifyFailure(err)));
}

// Silence, or a way that is not there at all: both mean nothing answered.
bool silentFailure(const QuickProbe& p) {
  return p.Tried && !p.Answered && (p.Failure == "tcp_timeout" || p.Failure == "no_route" || p.Failure == "dns_timeout");
}

QuickProbe askResolver(const std::string& check, const std::string& server, const std::string& name,
                       const QuickLookOptions& o) {
  QuickProbe p;
  p.Check = check;
  p.Tried = true;
  const auto t0 = Clock::now();
  net::Lookup lk;
  if (server.empty()) {
    p.Target = "resolvedor do sistema";
    lk = net::lookupHost(name, 0, AF_UNSPEC, SOCK_STREAM, t0 + o.limit);
  } else {
    p.Target = server;
    net::DNSQuery q;
    q.servers = server;
    q.attemptTimeout = o.limit / 2;
    q.tries = 2;
    lk = net::lookupDNS(name, AF_INET, q, t0 + o.limit);
  }
  p.Ms = msSince(t0);
  const net::Failure f = lk.failure();
  // A "no such name" or a server failure is the resolver speaking.
  p.Answered = lk.err.empty() || f == net::Failure::NameNotFound || f == net::Failure::DNSServerFailure;
  if (p.Answered && check == "dns_configured") net::noteResolverAnswered();
  if (lk.err.empty()) p.Detail = join(lk.texts(), ", ");
  else setFailure(p, lk.err);
  if (p.Answered && !lk.err.empty()) p.Failure.clear();
  return p;
}

QuickProbe connectTo(const std::string& check, const std::string& hostport, const QuickLookOptions& o) {
  QuickProbe p;
  p.Check = check;
  p.Target = hostport;
  p.Tried = true;
  const auto t0 = Clock::now();
  net::Dialed d = net::dialAddress("tcp", hostport, o.limit);
  p.Ms = msSince(t0);
  if (d.err.empty()) {
    p.Answered = true;
    p.Detail = "conectou";
  } else if (d.failure() == net::Failure::TCPRefused && check != "proxy") {
    // Refused: the peer (or a firewall) is there and said no. A proxy that
    // refuses is a proxy that is not running.
    p.Answered = true;
    p.Detail = d.err;
  } else {
    setFailure(p, d.err);
  }
  if (p.Answered && check == "tcp_address") net::noteAddressAnswered();
  return p;
}

QuickProbe askGateway(const std::string& gw, const QuickLookOptions& o) {
  QuickProbe p;
  p.Check = "gateway";
  p.Target = gw.empty() ? "-" : gw;
  if (gw.empty()) return p;
  p.Tried = true;
  auto ip = net::parseIP(gw);
  if (!ip) {
    p.Detail = "endereço inválido";
    return p;
  }
  const auto t0 = Clock::now();
  if (o.ping) {
    net::RoundTrips rt = net::icmpEchoes(*ip, 2, std::chrono::milliseconds(200), o.limit / 3);
    if (!rt.ms.empty()) {
      p.Answered = true;
      p.Ms = msSince(t0);
      p.Detail = "icmp";
      net::noteGatewayAnswered();
      return p;
    }
  }
  // Firewalls, switches and modems filter some of these; any answer, even
  // a refusal, is the gateway speaking.
  net::RoundTrips tcp = net::tcpConnectTimes(*ip, 80, 1, Duration{0}, o.limit / 2);
  if (tcp.ms.empty()) tcp = net::tcpConnectTimes(*ip, 53, 1, Duration{0}, o.limit / 2);
  p.Ms = msSince(t0);
  if (!tcp.ms.empty()) {
    p.Answered = true;
    p.Detail = "tcp";
    net::noteGatewayAnswered();
  } else {
    setFailure(p, tcp.err.empty() ? "dial tcp " + net::joinHostPort(gw, 80) + ": i/o timeout" : tcp.err);
  }
  return p;
}

// A STUN binding request (RFC 5389: no attributes, the magic cookie, a
// random transaction): any datagram back is the relay answering.
QuickProbe askUDP(const QuickLookOptions& o) {
  QuickProbe p;
  p.Check = "udp";
  p.Target = o.udpTarget;
  p.Tried = true;
  const auto t0 = Clock::now();
  const net::Deadline deadline = t0 + std::chrono::duration_cast<Clock::duration>(o.limit);
  net::Dialed c = net::dialAddress("udp4", o.udpTarget, o.limit, deadline);
  if (!c.err.empty()) {
    p.Ms = msSince(t0);
    setFailure(p, c.err);
    return p;
  }
  unsigned char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
  std::random_device rd;
  for (size_t i = 8; i < sizeof request; ++i) request[i] = static_cast<unsigned char>(rd());
  std::string err = net::sendDatagram(c, request, sizeof request, deadline);
  char reply[512];
  if (err.empty() && net::recvDatagram(c, reply, sizeof reply, deadline, err) >= 0) {
    p.Answered = true;
    p.Detail = "stun";
  } else {
    setFailure(p, err);
  }
  p.Ms = msSince(t0);
  return p;
}

struct WebOutcome {
  QuickProbe probe;
  bool captive = false;
  bool silent = false;
  bool proxyRefuses = false;
};

// One web question of the look: no redirect followed (a login page's
// redirect is the answer itself), nothing kept, the name looked up under the
// look's limit (a silent resolver must not hold the look longer).
http::Response askPage(const std::string& check, const std::string& method, const std::string& url,
                       const QuickLookOptions& o, QuickProbe& p) {
  p.Check = check;
  p.Target = url;
  p.Tried = true;
  http::Request req;
  req.method = method;
  req.url = url;
  req.timeout = o.limit;
  req.resolveLimit = o.limit;
  req.followRedirects = false;
  req.discardBody = true;
  req.maxBody = 64 * 1024;
  const auto t0 = Clock::now();
  http::Response r = http::perform(req);
  p.Ms = msSince(t0);
  return r;
}

WebOutcome askWeb(const QuickLookOptions& o) {
  WebOutcome w;
  http::Response r = askPage("web", "GET", o.webURL, o, w.probe);
  if (r.status == 0) {
    setFailure(w.probe, r.error.empty() ? "no response" : r.error);
    // Accepted, then not a byte: the peer (or what stands for it) is silent.
    w.silent = r.timings.connectDone.count() > 0 && r.bodyBytes == 0 &&
               net::classifyFailure(r.error) == net::Failure::TCPTimeout;
    return w;
  }
  w.probe.Detail = "HTTP " + std::to_string(r.status);
  if (r.status == 407) {
    w.proxyRefuses = true;
    return w;
  }
  w.probe.Answered = true;
  if (r.status == 204) return w;
  if ((r.status >= 301 && r.status <= 308) || (r.status == 200 && startsWith(r.header("Content-Type"), "text/html")))
    w.captive = true;
  return w;
}

struct TLSOutcome {
  QuickProbe probe;
  bool untrusted = false;
};

TLSOutcome askTLS(const QuickLookOptions& o) {
  TLSOutcome t;
  http::Response r = askPage("tls", "HEAD", o.tlsURL, o, t.probe);
  if (r.status != 0) {
    t.probe.Answered = true;
    t.probe.Detail = "HTTP " + std::to_string(r.status);
    return t;
  }
  setFailure(t.probe, r.error.empty() ? "no response" : r.error);
  // The handshake went through to a certificate this machine refused.
  t.untrusted = net::classifyFailure(r.error) == net::Failure::TLS && net::containsFold(r.error, "certificate");
  return t;
}

}  // namespace

std::string proxyHostPort(const std::string& proxyURL) {
  if (proxyURL.empty()) return "";
  // The URL reader knows web schemes only: the proxy's own scheme is taken
  // off first and read here.
  std::string scheme = "http", rest = proxyURL;
  if (size_t sep = proxyURL.find("://"); sep != std::string::npos) {
    scheme = toLower(proxyURL.substr(0, sep));
    rest = proxyURL.substr(sep + 3);
  }
  URLTarget t = splitURLTarget("http://" + rest);
  if (t.host.empty()) return "";
  int port = t.port > 0 ? t.port : (startsWith(scheme, "socks") ? 1080 : 80);
  return net::joinHostPort(t.host, port);
}

QuickLookResult runQuickLook(bool linkUp, const QuickLookOptions& o) {
  QuickLookResult q;
  const auto t0 = Clock::now();
  q.LinkUp = linkUp;
  QuickProbe link;
  link.Check = "link";
  link.Target = "adaptador";
  link.Tried = true;
  link.Answered = linkUp;
  if (!linkUp) link.Detail = "nenhum adaptador com endereço e rota de saída";

  // Every question at once, each in its own slot.
  const size_t nDNS = o.dnsServers.empty() ? 1 : std::min<size_t>(o.dnsServers.size(), 3);
  std::vector<QuickProbe> dns(nDNS), addr(o.addressTargets.size()), names(o.nameTargets.size());
  QuickProbe gw, pub, proxy, udp;
  WebOutcome web;
  TLSOutcome tls;
  {
    std::vector<std::jthread> jobs;
    if (linkUp) {
      jobs.emplace_back([&] { gw = askGateway(o.gateway, o); });
      for (size_t i = 0; i < nDNS; ++i)
        jobs.emplace_back([&, i] {
          const std::string server = o.dnsServers.empty() ? "" : net::joinHostPort(o.dnsServers[i], 53);
          dns[i] = askResolver("dns_configured", server, o.probeName, o);
        });
      jobs.emplace_back([&] { pub = askResolver("dns_public", o.publicDNS, o.probeName, o); });
      for (size_t i = 0; i < addr.size(); ++i)
        jobs.emplace_back([&, i] { addr[i] = connectTo("tcp_address", o.addressTargets[i], o); });
      for (size_t i = 0; i < names.size(); ++i)
        jobs.emplace_back([&, i] { names[i] = connectTo("tcp_name", o.nameTargets[i], o); });
      jobs.emplace_back([&] { web = askWeb(o); });
      if (!o.tlsURL.empty()) jobs.emplace_back([&] { tls = askTLS(o); });
      if (!o.proxy.empty()) jobs.emplace_back([&] { proxy = connectTo("proxy", o.proxy, o); });
      if (!o.udpTarget.empty()) jobs.emplace_back([&] { udp = askUDP(o); });
    }
  }
  q.Probes.push_back(link);
  if (!linkUp) {
    q.Cause = quickLookCause(q);
    q.DurationMs = msSince(t0);
    return q;
  }
  q.Probes.push_back(gw);
  for (auto& p : dns) q.Probes.push_back(p);
  q.Probes.push_back(pub);
  for (auto& p : addr) q.Probes.push_back(p);
  for (auto& p : names) q.Probes.push_back(p);
  q.Probes.push_back(web.probe);
  if (!o.tlsURL.empty()) q.Probes.push_back(tls.probe);
  if (!o.proxy.empty()) {
    proxy.Target = o.proxyShown.empty() ? o.proxy : o.proxyShown;
    q.Probes.push_back(proxy);
  }
  if (!o.udpTarget.empty()) q.Probes.push_back(udp);
  // Only a request that went out and met silence: a relay whose name did
  // not resolve says nothing about datagrams.
  q.UDPSilent = udp.Tried && !udp.Answered && udp.Failure == "tcp_timeout";

  q.DNSAnswers = std::any_of(dns.begin(), dns.end(), [](const QuickProbe& p) { return p.Answered; });
  q.DNSSilent = std::all_of(dns.begin(), dns.end(), [](const QuickProbe& p) {
    return p.Tried && !p.Answered && p.Failure == "dns_timeout";
  });
  q.PublicDNSAnswers = pub.Answered;
  q.DirectAnswers = std::any_of(addr.begin(), addr.end(), [](const QuickProbe& p) { return p.Answered; });
  q.NamesConnect = std::any_of(names.begin(), names.end(), [](const QuickProbe& p) { return p.Answered; });
  q.WebAnswers = web.probe.Answered;
  q.WebSilent = web.silent;
  q.CaptivePortal = web.captive;
  // Re-signed TLS only counts where the plain web answered as it should: a
  // login page also breaks HTTPS, for its own reason.
  q.TLSInspected = tls.untrusted && q.WebAnswers && !q.CaptivePortal;
  q.ProxyRefuses = web.proxyRefuses;
  q.Proxy = o.proxy.empty() ? "" : (o.proxyShown.empty() ? o.proxy : o.proxyShown);
  q.ProxyAnswers = proxy.Answered;
  // Direct ways are silent only when every direct question went unanswered
  // for lack of an answer: by address, by name (unless the name itself
  // failed to resolve) and the public resolver.
  bool anyDirect = false, allSilent = true;
  for (const auto* group : {&addr, &names})
    for (const auto& p : *group) {
      if (p.Check == "tcp_name" && (p.Failure == "dns_timeout" || p.Failure == "name_not_found" ||
                                    p.Failure == "dns_server_failure"))
        continue;
      anyDirect = true;
      if (!silentFailure(p)) allSilent = false;
    }
  q.DirectSilent = anyDirect && allSilent && !pub.Answered;
  // Web ports took connections, every other port asked was silent or
  // refused (a refusal counts as an answer above, but a firewall that
  // rejects instead of dropping blocks all the same).
  bool webTaken = false, otherAsked = false, otherTaken = false;
  for (const auto* group : {&addr, &names})
    for (const auto& p : *group) {
      if (!p.Tried || p.Failure == "dns_timeout" || p.Failure == "name_not_found" ||
          p.Failure == "dns_server_failure")
        continue;
      if (onWebPort(p)) webTaken = webTaken || tookConnection(p);
      else {
        otherAsked = true;
        otherTaken = otherTaken || tookConnection(p);
      }
    }
  q.WebPortsOnly = webTaken && otherAsked && !otherTaken;
  // Traffic that crossed the gateway shows it forwards.
  q.GatewayAnswers = gw.Answered || q.DirectAnswers || q.NamesConnect || q.PublicDNSAnswers || q.WebAnswers;
  q.Cause = quickLookCause(q);
  q.DurationMs = msSince(t0);
  return q;
}

QuickLookResult RunQuickLook(const NetInfo& n) {
  QuickLookOptions o;
  o.gateway = n.DefaultGateway;
  o.dnsServers = n.DNSServers;
  // The configuration row read the environment's proxy already, password
  // masked; its host and port are all the look needs.
  if (n.ProxyEnabled) {
    o.proxy = proxyHostPort(n.ProxyServer);
    o.proxyShown = n.ProxyServer;
  }
  bool linkUp = !n.DefaultGateway.empty() || !n.PrimaryAdapter.empty();
  if (linkUp) {
    linkUp = false;
    for (const auto& a : n.Adapters)
      if (!a.IPAddresses.empty()) linkUp = true;
  }
  return runQuickLook(linkUp, o);
}

net::PathHints pathHintsFrom(const QuickLookResult& q) {
  net::PathHints h;
  if (!q.LinkUp) return h;  // nothing was asked: every probe finds out for itself, at once
  h.dnsSilent = q.DNSSilent;
  for (const auto& p : q.Probes)
    if (p.Check == "dns_public") h.publicDNSSilent = p.Tried && !p.Answered && p.Failure == "dns_timeout";
  h.directSilent = q.DirectSilent;
  h.webSilent = q.WebSilent && !q.WebAnswers;
  h.udpSilent = q.UDPSilent;
  // Only where the closed ports were silent: a firewall that refuses costs
  // nothing to ask.
  if (q.WebPortsOnly) {
    h.otherPortsSilent = true;
    for (const auto& p : q.Probes)
      if (asksTCP(p) && !onWebPort(p) && p.Answered) h.otherPortsSilent = false;
  }
  for (const auto& p : q.Probes)
    if (p.Check == "gateway" && p.Tried && !p.Answered) h.gatewaySilent = q.DirectSilent && !q.GatewayAnswers;
  return h;
}

}  // namespace corvane
