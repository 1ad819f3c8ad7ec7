#include "collect/audit/ipv6_probe.h"

#include <thread>

#include "base/text.h"
#include "model/endpoints.h"
#include "collect/audit/protocols.h"

namespace corvane {

using namespace std::chrono_literals;

const std::vector<IPv6Target> IPv6Targets = {
    {endpoints::kGoogleIPv6, 443},
    {endpoints::kOutlook, 443},
    {endpoints::kCloudflareWeb, 443},
};

namespace {
constexpr Duration kSharedLimit = 6s;
constexpr Duration kConnectLimit = 3s;
}  // namespace

std::vector<std::string> selectGlobalIPv6(const std::vector<net::Interface>& ifaces) {
  std::vector<std::string> out;
  for (const auto& i : ifaces) {
    if (!i.up || i.loopback) continue;
    for (const auto& a : i.addrs) {
      // IPv4 (and IPv4 in IPv6 clothing), ::1 and fe80::/10 make no host
      // IPv6-capable.
      if (a.ip.is4() || a.ip.isLoopback() || a.ip.isLinkLocalUnicast()) continue;
      out.push_back(a.ip.str());
    }
  }
  return out;
}

std::string shortenIPv6Err(const std::string& err) {
  // Only a separator after the first byte counts; the text after the last
  // one is what is kept.
  size_t last = err.rfind(": ");
  if (last != std::string::npos && last > 0) return err.substr(last + 2);
  if (err.size() <= 60) return err;
  return err.substr(0, 57) + "...";
}

IPv6TargetTest probeIPv6Target(net::Deadline shared, const std::string& host, int port,
                               const net::DNSQuery& dns, Duration connectLimit) {
  IPv6TargetTest t;
  t.Hostname = host;
  t.TCPv6Port = port;
  net::Lookup lk = net::lookupDNS(host, AF_INET6, dns, shared);
  if (lk.addrs.empty()) {
    t.Error = "AAAA lookup failed";
    return t;
  }
  t.AAAAResolved = true;
  t.AAAAAddress = net::ipText(lk.addrs.front());
  auto t0 = net::Clock::now();
  net::Dialed c = net::dial("tcp6", t.AAAAAddress, port, connectLimit, shared);
  t.TCPv6RTTms = toMillis(net::Clock::now() - t0);
  if (!c.err.empty()) {
    t.Error = "TCPv6 dial failed: " + shortenIPv6Err(c.err);
    return t;
  }
  t.TCPv6Connected = true;  // closed at once by the socket's owner; nothing is sent
  return t;
}

IPv6TargetTest probeIPv6Target(net::Deadline shared, const std::string& host, int port) {
  return probeIPv6Target(shared, host, port, net::DNSQuery{}, kConnectLimit);
}

IPv6Result runIPv6Probe(const IPv6ProbeConfig& cfg, const std::vector<net::Interface>& local) {
  auto start = net::Clock::now();
  IPv6Result r;
  r.IPv6Addresses = selectGlobalIPv6(local);
  r.HasIPv6Address = !r.IPv6Addresses.empty();
  auto shared = start + std::chrono::duration_cast<net::Clock::duration>(cfg.SharedLimit);
  r.Targets.resize(cfg.Targets.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(cfg.Targets.size());
    for (size_t i = 0; i < cfg.Targets.size(); ++i)
      tasks.emplace_back([&, i] {
        r.Targets[i] = probeIPv6Target(shared, cfg.Targets[i].Host, cfg.Targets[i].Port, cfg.DNS, cfg.ConnectLimit);
      });
  }
  for (const auto& t : r.Targets) {
    r.AAAAResolves = r.AAAAResolves || t.AAAAResolved;
    r.TCPv6Reachable = r.TCPv6Reachable || t.TCPv6Connected;
  }
  r.DurationMs = toMillis(net::Clock::now() - start);
  return r;
}

IPv6Result RunIPv6Probe() {
  return runIPv6Probe({IPv6Targets, kSharedLimit, kConnectLimit, {}}, net::listInterfaces());
}

}  // namespace corvane
