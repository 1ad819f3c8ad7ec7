#include "collect/netpath/hostreach_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <thread>

#include "base/text.h"
#include "collect/cmd.h"
#include "net/dial.h"
#include "collect/netpath/netpath.h"

namespace corvane {

using namespace std::chrono_literals;

const std::vector<int> DefaultPorts = {443, 80, 22, 3389, 25, 465, 587, 143, 993, 110, 995, 135, 445, 389, 636};

std::string portServiceLabel(int port) {
  static const std::map<int, std::string> labels = {
      {22, "SSH"},    {25, "SMTP"},  {53, "DNS"},   {80, "HTTP"},   {110, "POP3"},
      {135, "RPC"},   {139, "NetBIOS"}, {143, "IMAP"}, {389, "LDAP"}, {443, "HTTPS"},
      {445, "SMB"},   {465, "SMTPS"}, {587, "SMTP submission"}, {636, "LDAPS"},
      {993, "IMAPS"}, {995, "POP3S"}, {3389, "RDP"},
  };
  auto it = labels.find(port);
  return it == labels.end() ? std::string() : it->second;
}

CleanTarget cleanHostTarget(std::string_view in) {
  std::string s = trimSpace(in);
  if (auto i = s.find("://"); i != std::string::npos) s = s.substr(i + 3);
  if (auto i = s.find_first_of("/?#"); i != std::string::npos) s = s.substr(0, i);
  // "user:secret@host": the credentials are no part of the host name.
  if (auto at = s.rfind('@'); at != std::string::npos) s = s.substr(at + 1);
  CleanTarget t;
  std::string host, port;
  if (!s.empty() && net::splitHostPort(s, host, port)) {
    t.Host = host;
    t.Port = port;
  } else {
    t.Host = s;
  }
  return t;
}

std::string connectionAddress(const std::string& host, int port) { return net::joinHostPort(host, port); }

PortResult probeTCP(const std::string& host, int port, Duration limit) {
  PortResult r;
  r.Port = port;
  r.Service = portServiceLabel(port);
  if (r.Service.empty()) r.Service = strf("TCP/%d", port);
  auto t0 = net::Clock::now();
  net::Dialed c = net::dialAddress("tcp", connectionAddress(host, port), limit);
  r.RTTms = static_cast<int>(toMillis(net::Clock::now() - t0));
  if (c.err.empty()) {
    r.Open = true;  // the socket closes as it goes out of scope
  } else {
    r.Error = shortenDialError(c.err);
  }
  return r;
}

namespace {

PortCheckResult portCheck(const std::string& input, const std::vector<int>& ports, Duration perPort) {
  PortCheckResult res;
  res.Host = input;
  CleanTarget t = cleanHostTarget(input);
  if (t.Host.empty()) {
    res.Error = "host vazio";
    return res;
  }
  res.Host = t.Host;
  const std::vector<int>& list = ports.empty() ? DefaultPorts : ports;
  Duration limit = perPort > Duration::zero() ? perPort : Duration(1s);
  auto start = net::Clock::now();
  net::Lookup lk = net::lookupHost(res.Host, 0, AF_UNSPEC, SOCK_STREAM, net::Deadline::max());
  if (!lk.addrs.empty()) res.Resolved = net::ipText(lk.addrs.front());
  res.Results.resize(list.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
      tasks.emplace_back([&, i] { res.Results[i] = probeTCP(res.Host, list[i], limit); });
  }
  res.DurationMs = static_cast<int>(toMillis(net::Clock::now() - start));
  return res;
}

}  // namespace

PortCheckResult RunPortCheck(const std::string& host, const std::vector<int>& ports, Duration perPort) {
  return portCheck(host, ports, perPort);
}

bool isPrivateHost(std::string_view addr) {
  auto ip = net::parseIP(trimSpace(addr));
  if (!ip) return false;
  const auto& b = ip->b;
  if (!ip->is4()) return (b[0] & 0xfe) == 0xfc;  // fc00::/7
  return b[12] == 10 || (b[12] == 172 && (b[13] & 0xf0) == 16) || (b[12] == 192 && b[13] == 168) ||
         (b[12] == 100 && (b[13] & 0xc0) == 64);
}

std::pair<bool, int> pingHostOnce(const std::string& host, const std::vector<int>& ports, Duration limit) {
  int best = 0;
  for (int port : ports) {
    auto t0 = net::Clock::now();
    net::Dialed c = net::dialAddress("tcp", connectionAddress(host, port), limit);
    int ms = static_cast<int>(toMillis(net::Clock::now() - t0));
    // A refusal proves the host is up just as well as an accepted connection.
    if (c.err.empty() || net::isConnRefused(c.err)) return {true, ms};
    if (best == 0 || best > ms) best = ms;
  }
  return {false, best};
}

std::pair<bool, int> pingHostOnce(const std::string& host) { return pingHostOnce(host, {443, 80, 445, 22}, 800ms); }

std::string buildHostReachSummary(const HostReachResult& r, const std::vector<VPNInfo>& vpns) {
  bool reachable = r.AnyPortOpen || r.PingOK;
  std::string s = "Host " + r.Host;
  if (!r.ResolvedIP.empty() && r.ResolvedIP != r.Host) s += " (" + r.ResolvedIP + ")";
  s += ": ";
  s += reachable ? "alcançável" : "NÃO alcançável";
  if (r.Port > 0) {
    s += " — porta " + std::to_string(r.Port) + " ";
    s += (r.PortResults.size() == 1 && r.PortResults[0].Open) ? "aberta" : "fechada/sem resposta";
  } else if (r.AnyPortOpen) {
    std::vector<std::string> open;
    for (const auto& p : r.PortResults)
      if (p.Open) open.push_back(p.Service + "/" + std::to_string(p.Port));
    s += " — portas abertas: " + join(open, ", ");
  }
  if (!vpns.empty() && isPrivateHost(r.ResolvedIP) && !reachable)
    s += ". Host privado inalcançável com VPN ativa — verificar se a rota do host está incluída no túnel "
         "(split-tunnel pode excluí-lo).";
  return s;
}

HostReachResult runHostReach(const std::string& target, const std::vector<VPNInfo>& vpns,
                             const HostReachLimits& limits) {
  HostReachResult r;
  r.Target = target;
  CleanTarget t = cleanHostTarget(target);
  if (t.Host.empty()) {
    r.Error = "alvo vazio";
    r.Summary = "Nenhum host informado.";
    return r;
  }
  r.Host = t.Host;
  int port = 0;
  if (!t.Port.empty() && net::parseInt(t.Port, port)) r.Port = port;
  if (net::isIPLiteral(r.Host)) {
    r.ResolvedIP = r.Host;
  } else {
    net::Lookup lk = net::lookupHost(r.Host, 0, AF_UNSPEC, SOCK_STREAM, net::Deadline::max());
    if (!lk.err.empty()) r.DNSError = shortenDialError(lk.err);
    if (!lk.addrs.empty()) r.ResolvedIP = net::ipText(lk.addrs.front());
  }
  std::tie(r.PingOK, r.PingRTTms) = pingHostOnce(r.Host, limits.LivenessPorts, limits.LivenessLimit);
  std::vector<int> ports;
  if (r.Port >= 1) ports.push_back(r.Port);
  PortCheckResult pc = portCheck(r.Host, ports, limits.PortLimit);
  r.PortResults = pc.Results;
  for (const auto& p : r.PortResults) r.AnyPortOpen = r.AnyPortOpen || p.Open;
  if (r.ResolvedIP.empty()) r.ResolvedIP = pc.Resolved;
  r.Summary = buildHostReachSummary(r, vpns);
  return r;
}

HostReachResult RunHostReach(const std::string& target, const std::vector<VPNInfo>& vpns) {
  return runHostReach(target, vpns, {{443, 80, 445, 22}, 800ms, 2s});
}

}  // namespace corvane
