// Things between the host and the internet that alter traffic: a captive
// portal, hosts-file redirections, an intercepting resolver; and the MTU
// of the primary interface with a path-MTU figure.
#include <arpa/inet.h>
#include <ares.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "base/http.h"
#include "base/text.h"
#include "collect/hostpath.h"
#include "collect/web.h"
#include "collect/sockdial.h"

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

std::string addrText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (sa->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  else if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  return buf;
}

void addUnique(std::vector<std::string>& v, const std::string& s) {
  if (!s.empty() && std::find(v.begin(), v.end(), s) == v.end()) v.push_back(s);
}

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
  std::string s(addr);
  unsigned char b[16];
  if (inet_pton(AF_INET, s.c_str(), b) == 1) return b[0] == 127;
  if (inet_pton(AF_INET6, s.c_str(), b) == 1) {
    static const unsigned char loop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, loop6, 16) == 0) return true;
    return std::memcmp(b, mapped, 12) == 0 && b[12] == 127;  // ::ffff:127.x.y.z
  }
  return false;
}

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
    for (size_t i = 1; i < f.size(); ++i) out.push_back({f[0], f[i], comment});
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
  // getaddrinfo cannot be interrupted: it runs in a task of its own and is
  // left behind when the limit passes (its state is shared, not borrowed).
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::string err;
    std::vector<std::string> addrs;
  };
  auto st = std::make_shared<State>();
  std::thread([st, host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
    std::vector<std::string> addrs;
    std::string err;
    if (rc != 0) {
      err = "lookup " + host + ": " + (rc == EAI_NONAME ? std::string("no such host") : gai_strerror(rc));
    } else {
      for (auto* a = res; a; a = a->ai_next) addUnique(addrs, addrText(a->ai_addr));
      freeaddrinfo(res);
      if (addrs.empty()) err = "lookup " + host + ": no such host";
    }
    std::lock_guard<std::mutex> lk(st->mu);
    st->done = true;
    st->err = err;
    st->addrs = std::move(addrs);
    st->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lk(st->mu);
  if (!st->cv.wait_until(lk, deadline, [&] { return st->done; })) return "lookup " + host + ": i/o timeout";
  out = st->addrs;
  return st->err;
}

namespace {

struct AresQuery {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> addrs;
};

void onAddrInfo(void* arg, int status, int, ares_addrinfo* res) {
  auto* q = static_cast<AresQuery*>(arg);
  q->done = true;
  q->status = status;
  if (status == ARES_SUCCESS && res) {
    for (auto* n = res->nodes; n; n = n->ai_next) addUnique(q->addrs, addrText(n->ai_addr));
  }
  if (res) ares_freeaddrinfo(res);
}

}  // namespace

std::string publicLookup(const std::string& host, const std::string& server, int port, Duration attemptTimeout,
                         Clock::time_point deadline, std::vector<std::string>& out) {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
  bool v6 = server.find(':') != std::string::npos;
  std::string serverText = (v6 ? "[" + server + "]" : server) + ":" + std::to_string(port);
  std::string prefix = "lookup " + host + " on " + serverText + ": ";

  ares_options opts{};
  // Only the given server: no hosts file, no search domains.
  opts.flags = ARES_FLAG_NOSEARCH;
  opts.timeout = static_cast<int>(std::max<long long>(1, toMillis(attemptTimeout)));
  opts.tries = 2;
  char lookups[] = "b";
  opts.lookups = lookups;
  ares_channel ch = nullptr;
  if (ares_init_options(&ch, &opts, ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS) !=
      ARES_SUCCESS)
    return prefix + "resolver init failed";
  if (ares_set_servers_ports_csv(ch, serverText.c_str()) != ARES_SUCCESS) {
    ares_destroy(ch);
    return prefix + "bad server address";
  }
  AresQuery q;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = ARES_AI_NOSORT;
  ares_getaddrinfo(ch, host.c_str(), nullptr, &hints, onAddrInfo, &q);
  bool timedOut = false;
  while (!q.done) {
    auto now = Clock::now();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(ch, socks, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> pfds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short ev = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) ev |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) ev |= POLLOUT;
      if (ev) pfds.push_back({socks[i], ev, 0});
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    timeval maxtv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
    timeval tv{};
    timeval* tvp = ares_timeout(ch, &maxtv, &tv);
    int waitMs = static_cast<int>(tvp->tv_sec * 1000 + tvp->tv_usec / 1000);
    int n = poll(pfds.data(), pfds.size(), std::max(waitMs, 1));
    if (n <= 0) {
      ares_process_fd(ch, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // handles retries and time-outs
      continue;
    }
    for (auto& p : pfds) {
      ares_process_fd(ch, (p.revents & (POLLIN | POLLERR | POLLHUP)) ? p.fd : ARES_SOCKET_BAD,
                      (p.revents & POLLOUT) ? p.fd : ARES_SOCKET_BAD);
    }
  }
  ares_destroy(ch);  // a pending query ends here, its callback with it
  if (timedOut) return prefix + "i/o timeout";
  if (q.status != ARES_SUCCESS) return prefix + ares_strerror(q.status);
  if (q.addrs.empty()) return prefix + "no such host";
  out = q.addrs;
  return "";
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
  if (auto e = publicLookup(o.domain, o.publicServer, o.publicPort, o.attemptTimeout, deadline, pub); !e.empty()) {
    r.Note = "resolução pública 1.1.1.1 falhou: " + e;
    return r;
  }
  r.IPsFromPublic = pub;
  for (const auto& a : pub)
    if (std::find(local.begin(), local.end(), a) != local.end()) r.Match = true;
  r.Note = r.Match ? "DNS local e público concordam"
                   : "DNS configurado retornou IPs diferentes do DNS público — possível hijack/proxy";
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

// --------------------------------------------------------------------- MTU

namespace {

bool globalUnicast(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
    if (a == 0 || a == 0xffffffffu) return false;
    if ((a >> 24) == 127) return false;
    if ((a >> 16) == 0xa9fe) return false;     // 169.254/16
    if ((a >> 28) == 0xe) return false;        // multicast
    return true;
  }
  if (sa->sa_family == AF_INET6) {
    const unsigned char* b = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr;
    static const unsigned char zero[16] = {};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, mapped, 12) == 0) {
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      std::memcpy(&v4.sin_addr, b + 12, 4);
      return globalUnicast(reinterpret_cast<const sockaddr*>(&v4));
    }
    if (std::memcmp(b, zero, 16) == 0) return false;
    if (std::memcmp(b, zero, 15) == 0 && b[15] == 1) return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // link-local
    if (b[0] == 0xff) return false;                           // multicast
    return true;
  }
  return false;
}

}  // namespace

std::vector<IfaceMTUInfo> listInterfaces() {
  std::map<unsigned, IfaceMTUInfo> byIndex;
  ifaddrs* ifa = nullptr;
  if (getifaddrs(&ifa) != 0) return {};
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (auto* p = ifa; p; p = p->ifa_next) {
    if (!p->ifa_name) continue;
    unsigned idx = if_nametoindex(p->ifa_name);
    if (idx == 0) continue;
    auto [it, fresh] = byIndex.try_emplace(idx);
    IfaceMTUInfo& i = it->second;
    if (fresh) {
      i.Name = p->ifa_name;
      i.Up = (p->ifa_flags & IFF_UP) != 0;
      i.Loopback = (p->ifa_flags & IFF_LOOPBACK) != 0;
      ifreq ifr{};
      std::strncpy(ifr.ifr_name, p->ifa_name, IFNAMSIZ - 1);
      if (s >= 0 && ioctl(s, SIOCGIFMTU, &ifr) == 0) i.MTU = ifr.ifr_mtu;
    }
    if (p->ifa_addr && globalUnicast(p->ifa_addr)) i.GlobalUnicast = true;
  }
  if (s >= 0) close(s);
  freeifaddrs(ifa);
  std::vector<IfaceMTUInfo> out;
  for (auto& [idx, i] : byIndex) out.push_back(i);
  return out;
}

MTUResult computeMTU(const std::string& primaryAdapter, const std::vector<IfaceMTUInfo>& ifaces,
                     std::optional<TCPPathProbe> probe) {
  MTUResult r;
  r.Interface = primaryAdapter;
  r.IfaceMTU = -1;
  r.PathMTU = -1;
  if (!primaryAdapter.empty()) {
    for (const auto& i : ifaces)
      if (i.Name == primaryAdapter) {
        r.IfaceMTU = i.MTU;
        break;
      }
  }
  if (r.IfaceMTU < 0) {
    static const char* const skip[] = {"npcap", "loopback", "vethernet", "virtual", "vmware", "hyper-v"};
    for (const auto& i : ifaces) {
      if (!i.Up || i.Loopback || !i.GlobalUnicast) continue;
      std::string lower = toLower(i.Name);
      bool virt = false;
      for (const char* s : skip) virt = virt || contains(lower, s);
      if (virt) continue;
      r.IfaceMTU = i.MTU;
      r.Interface = i.Name;
      break;
    }
  }
  if (probe) {
    // No packet larger than the route or the interface carries leaves this
    // host, whatever MSS the far end would accept.
    r.PathMTU = probe->MSS + probe->HeaderBytes;
    if (probe->RouteMTU > 0) r.PathMTU = std::min(r.PathMTU, probe->RouteMTU);
    if (r.IfaceMTU > 0) r.PathMTU = std::min(r.PathMTU, r.IfaceMTU);
    r.Probed = true;
    if (r.PathMTU < r.IfaceMTU) r.Note = "Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho";
  } else {
    r.PathMTU = r.IfaceMTU;
    r.Note = "Path MTU não testável; assumindo MTU da interface";
  }
  if (r.PathMTU >= 1 && r.PathMTU <= 1279) r.Note = "MTU muito baixo (<1280) — IPv6 falha. Verificar VPN/MTU clamping.";
  return r;
}

std::optional<TCPPathProbe> probeTCPMSS(const std::string& host, int port, Duration timeout) {
  // Only an address literal is probed: the path check must not depend on DNS.
  sock::Addr literal;
  if (!sock::parseIP(host, literal)) return std::nullopt;
  auto c = sock::dial("tcp", host, port, timeout);
  if (!c.err.empty()) return std::nullopt;
  TCPPathProbe p;
  bool v6 = c.remote.family() == AF_INET6;
  p.HeaderBytes = v6 ? 60 : 40;
  // The sending MSS of the connection is the smaller of both sides' MSS
  // options (and of the route), less the timestamp option when it was
  // negotiated: add those 12 bytes back to get the segment size the path
  // takes.
  tcp_info ti{};
  socklen_t len = sizeof ti;
  if (getsockopt(c.fd.get(), IPPROTO_TCP, TCP_INFO, &ti, &len) == 0 && ti.tcpi_snd_mss > 0) {
    p.MSS = static_cast<int>(ti.tcpi_snd_mss);
    if (ti.tcpi_options & TCPI_OPT_TIMESTAMPS) p.MSS += 12;
  } else {
    int mss = 0;
    len = sizeof mss;
    if (getsockopt(c.fd.get(), IPPROTO_TCP, TCP_MAXSEG, &mss, &len) != 0 || mss <= 0) return std::nullopt;
    p.MSS = mss;
  }
  int mtu = 0;
  len = sizeof mtu;
  if (getsockopt(c.fd.get(), v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_MTU : IP_MTU, &mtu, &len) == 0 && mtu > 0)
    p.RouteMTU = mtu;
  return p;
}

MTUResult GetMTUInfo(const std::string& primaryAdapter) {
  return computeMTU(primaryAdapter, listInterfaces(), probeTCPMSS());
}

}  // namespace corvane
