// Things between the host and the internet that alter traffic: a captive
// portal, hosts-file redirections, an intercepting resolver.
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "net/http.h"
#include "base/text.h"
#include "collect/hostpath.h"
#include "collect/web/connectivity.h"
#include "net/ip.h"
#include "net/lookup.h"

namespace corvane {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A bounded queue of (key, value) messages: the three checks report
// through it and never block, since it holds all three at once.
template <typename V>
class MessageQueue {
 public:
  explicit MessageQueue(size_t cap) : cap_(cap) {}
  void send(std::string key, V v) {
    std::unique_lock<std::mutex> lk(mu_);
    notFull_.wait(lk, [&] { return q_.size() < cap_; });
    q_.emplace_back(std::move(key), std::move(v));
    notEmpty_.notify_one();
  }
  std::pair<std::string, V> receive() {
    std::unique_lock<std::mutex> lk(mu_);
    notEmpty_.wait(lk, [&] { return !q_.empty(); });
    auto m = std::move(q_.front());
    q_.pop_front();
    notFull_.notify_one();
    return m;
  }

 private:
  size_t cap_;
  std::mutex mu_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<std::pair<std::string, V>> q_;
};

}  // namespace

// --------------------------------------------------------- captive portal

CaptivePortalResult detectCaptivePortal(const std::string& url, Duration timeout) {
  CaptivePortalResult r;
  r.Endpoint = url;
  http::Request req;
  req.url = url;
  req.timeout = timeout;
  req.followRedirects = false;  // a portal's redirect is the answer itself
  req.discardBody = true;
  req.maxBody = 64 * 1024;
  auto resp = http::perform(req);
  if (resp.status == 0) {
    r.Note = "sem internet ou DNS falhou: " + (resp.error.empty() ? std::string("no response") : resp.error);
    return r;
  }
  r.Status = resp.status;
  switch (resp.status) {
    case 204:
      r.Note = "internet aberta";
      break;
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      r.Detected = true;
      r.Note = "redirecionado para login (captive portal)";
      break;
    default:
      if (resp.status == 200 && startsWith(resp.header("Content-Type"), "text/html")) {
        r.Detected = true;
        r.Note = "resposta inesperada — possível captive portal";
      } else {
        r.Note = "resposta HTTP " + http::statusText(resp.status);
      }
  }
  return r;
}

// ------------------------------------------------------------- hosts file

bool isLoopback(std::string_view addr) {
  if (addr == "::1" || addr == "0.0.0.0" || addr == "127.0.0.1") return true;
  // ::ffff:127.x.y.z counts too: the one address type keeps IPv4 mapped.
  auto ip = net::parseIP(addr);
  return ip && ip->isLoopback();
}

namespace {
// The IPv6 names every Debian and Ubuntu /etc/hosts ships with (netbase,
// the installer, cloud images): part of the system, not a modification.
bool isStockIPv6Name(std::string_view addr, std::string_view name) {
  static const std::pair<const char*, const char*> stock[] = {
      {"fe00::", "ip6-localnet"},  {"ff00::", "ip6-mcastprefix"}, {"ff02::1", "ip6-allnodes"},
      {"ff02::2", "ip6-allrouters"}, {"ff02::3", "ip6-allhosts"},
  };
  auto ip = net::parseIP(addr);
  if (!ip) return false;
  for (const auto& [a, n] : stock)
    if (name == n && ip == net::parseIP(a)) return true;
  return false;
}
}  // namespace

std::vector<HostsModification> parseHostsText(std::string_view text) {
  std::vector<HostsModification> out;
  for (const auto& raw : split(text, "\n")) {
    std::string line = trimSpace(raw);
    if (line.empty() || line[0] == '#') continue;
    std::string comment;
    if (auto h = line.find('#'); h != std::string::npos) {
      comment = trimSpace(line.substr(h + 1));
      line = trimSpace(line.substr(0, h));
    }
    auto f = fields(line);
    if (f.size() < 2 || isLoopback(f[0])) continue;
    for (size_t i = 1; i < f.size(); ++i)
      if (!isStockIPv6Name(f[0], f[i])) out.push_back({f[0], f[i], comment});
  }
  return out;
}

std::vector<HostsModification> parseHostsFile() {
  std::string text;
  if (!readFile(hostPath("/etc/hosts"), text)) return {};
  return parseHostsText(text);
}

// ----------------------------------------------------------------- lookups

std::string systemLookup(const std::string& host, Clock::time_point deadline, std::vector<std::string>& out) {
  net::Lookup lk = net::lookupHost(host, 0, AF_UNSPEC, SOCK_STREAM, deadline);
  if (lk.err.empty()) out = lk.texts();
  return lk.err;
}

std::string publicLookup(const std::string& host, const std::string& server, int port, Duration attemptTimeout,
                         Clock::time_point deadline, std::vector<std::string>& out, bool tcp) {
  net::DNSQuery q;
  q.servers = net::joinHostPort(server, port);
  q.attemptTimeout = attemptTimeout;
  q.tries = 2;
  q.tcp = tcp;
  net::Lookup lk = net::lookupDNS(host, AF_UNSPEC, q, deadline);
  if (lk.err.empty()) out = lk.texts();
  return lk.err;
}

DNSHijackResult checkDNSHijack(const std::string& configServer, const DNSHijackOptions& o) {
  DNSHijackResult r;
  r.Domain = o.domain;
  r.ConfigDNSServer = configServer;
  auto deadline = Clock::now() + o.limit;  // one limit for both lookups
  std::vector<std::string> local, pub;
  if (auto e = o.systemResolve(o.domain, deadline, local); !e.empty()) {
    r.Note = "resolução local falhou: " + e;
    return r;
  }
  r.IPsFromConfig = local;
  // The TCP question runs beside the UDP one, under the same limit, so the
  // check takes no longer than before.
  std::vector<std::string> viaTCP;
  std::string tcpErr;
  {
    std::jthread tcp([&] {
      tcpErr = publicLookup(o.domain, o.publicServer, o.publicPort, o.attemptTimeout, deadline, viaTCP, true);
    });
    if (auto e = publicLookup(o.domain, o.publicServer, o.publicPort, o.attemptTimeout, deadline, pub); !e.empty())
      r.Note = "resolução pública 1.1.1.1 falhou: " + e;
  }
  r.IPsFromPublicTCP = viaTCP;
  r.PublicTCPError = tcpErr;
  if (!r.Note.empty()) return r;
  r.IPsFromPublic = pub;
  auto shares = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
  };
  r.Match = shares(pub, local);
  r.Intercepted = !viaTCP.empty() && !shares(pub, viaTCP);
  r.Note = r.Match ? "DNS local e público concordam"
                   : "DNS configurado retornou IPs diferentes do DNS público — possível hijack/proxy";
  if (r.Intercepted)
    r.Note = "1.1.1.1 respondeu por UDP/53 com IPs diferentes dos que deu por TCP/53 — respostas DNS reescritas no "
             "caminho (interceptação de DNS)";
  return r;
}

// ------------------------------------------------------------ three checks

ConnectivityInfo runConnectivityChecks(const std::vector<std::string>& dnsServers, const ConnectivityOptions& o) {
  using Value = std::variant<CaptivePortalResult, std::vector<HostsModification>, DNSHijackResult>;
  MessageQueue<Value> q(3);
  std::string first = dnsServers.empty() ? "" : dnsServers[0];
  std::jthread captive([&] { q.send("captive", detectCaptivePortal(o.captiveURL, o.captiveTimeout)); });
  std::jthread hosts([&] { q.send("hosts", parseHostsFile()); });
  std::jthread dns([&] { q.send("dns_hijack", checkDNSHijack(first, o.dns)); });
  ConnectivityInfo info;
  for (int i = 0; i < 3; ++i) {
    auto [key, v] = q.receive();
    if (key == "captive") info.CaptivePortal = std::get<CaptivePortalResult>(std::move(v));
    else if (key == "hosts") info.HostsMods = std::get<std::vector<HostsModification>>(std::move(v));
    else if (key == "dns_hijack") info.DNSHijack = std::get<DNSHijackResult>(std::move(v));
  }
  return info;
}

ConnectivityInfo RunConnectivityChecks(const std::vector<std::string>& dnsServers) {
  return runConnectivityChecks(dnsServers, ConnectivityOptions{});
}

}  // namespace corvane
