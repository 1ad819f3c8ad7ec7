#include "collect/ipv6_probe.h"

#include <ares.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "model/endpoints.h"
#include "collect/sockets.h"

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

std::vector<std::string> selectGlobalIPv6(const std::vector<LocalIfAddr>& addrs) {
  std::vector<std::string> out;
  for (const auto& a : addrs) {
    if (!a.Up || a.Loopback || !a.HasPrefix || a.Family != AF_INET6) continue;
    const auto& b = a.Bytes;
    static const uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b.data(), mappedPrefix, 12) == 0) continue;  // IPv4 in IPv6 clothing
    static const uint8_t loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(b.data(), loop, 16) == 0) continue;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) continue;  // fe80::/10
    char buf[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, b.data(), buf, sizeof buf);
    out.emplace_back(buf);
  }
  return out;
}

std::vector<LocalIfAddr> listLocalIfAddrs() {
  std::vector<LocalIfAddr> out;
  ifaddrs* ifs = nullptr;
  if (getifaddrs(&ifs) != 0) return out;  // no listing: no local addresses
  for (ifaddrs* p = ifs; p; p = p->ifa_next) {
    if (!p->ifa_addr) continue;
    int fam = p->ifa_addr->sa_family;
    if (fam != AF_INET && fam != AF_INET6) continue;
    LocalIfAddr a;
    a.Up = (p->ifa_flags & IFF_UP) != 0;
    a.Loopback = (p->ifa_flags & IFF_LOOPBACK) != 0;
    a.HasPrefix = p->ifa_netmask != nullptr;
    a.Family = fam;
    if (fam == AF_INET) {
      std::memcpy(a.Bytes.data(), &reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr, 4);
    } else {
      std::memcpy(a.Bytes.data(), &reinterpret_cast<sockaddr_in6*>(p->ifa_addr)->sin6_addr, 16);
    }
    out.push_back(a);
  }
  freeifaddrs(ifs);
  return out;
}

namespace {

struct AresLookupState {
  bool done = false;
  int status = ARES_ENOTFOUND;
  std::vector<std::string> addrs;
};

void onAddrInfo(void* arg, int status, int /*timeouts*/, ares_addrinfo* res) {
  auto* st = static_cast<AresLookupState*>(arg);
  st->done = true;
  st->status = status;
  if (status == ARES_SUCCESS && res) {
    for (auto* n = res->nodes; n; n = n->ai_next) {
      if (n->ai_family != AF_INET6 || !n->ai_addr) continue;
      char buf[INET6_ADDRSTRLEN] = {};
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(n->ai_addr)->sin6_addr, buf, sizeof buf);
      st->addrs.emplace_back(buf);
    }
  }
  if (res) ares_freeaddrinfo(res);
}

void aresLibraryInit() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

}  // namespace

AAAALookup lookupAAAA(const std::string& host, sock::Deadline deadline, const AAAAResolverConfig& cfg) {
  AAAALookup out;
  aresLibraryInit();
  ares_options opts{};
  int mask = 0;
  if (cfg.TimeoutMs > 0) {
    opts.timeout = cfg.TimeoutMs;
    mask |= ARES_OPT_TIMEOUTMS;
  }
  if (cfg.Tries > 0) {
    opts.tries = cfg.Tries;
    mask |= ARES_OPT_TRIES;
  }
  char dnsOnly[] = "b";
  if (!cfg.Servers.empty()) {
    opts.lookups = dnsOnly;
    mask |= ARES_OPT_LOOKUPS;
  }
  ares_channel ch = nullptr;
  if (int rc = ares_init_options(&ch, &opts, mask); rc != ARES_SUCCESS) {
    out.Err = std::string("resolver init: ") + ares_strerror(rc);
    return out;
  }
  if (!cfg.Servers.empty()) {
    if (int rc = ares_set_servers_ports_csv(ch, cfg.Servers.c_str()); rc != ARES_SUCCESS) {
      ares_destroy(ch);
      out.Err = std::string("resolver servers: ") + ares_strerror(rc);
      return out;
    }
  }
  AresLookupState st;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_INET6;  // AAAA only
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(ch, host.c_str(), nullptr, &hints, onAddrInfo, &st);
  // Drive the channel ourselves so the shared deadline bounds the lookup no
  // matter how long the resolver's own retries would take.
  while (!st.done) {
    auto now = sock::Clock::now();
    if (now >= deadline) break;
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(ch, socks, ARES_GETSOCK_MAXNUM);
    pollfd pf[ARES_GETSOCK_MAXNUM];
    int n = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short ev = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) ev |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) ev |= POLLOUT;
      if (ev) pf[n++] = pollfd{socks[i], ev, 0};
    }
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
    timeval maxtv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    timeval tv{};
    timeval* t = ares_timeout(ch, &maxtv, &tv);
    long long ms = t ? static_cast<long long>(t->tv_sec) * 1000 + (t->tv_usec + 999) / 1000 : 0;
    if (ms < 1) ms = 1;
    int rc = ::poll(pf, static_cast<nfds_t>(n), static_cast<int>(ms));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) {
      ares_process_fd(ch, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // lets retries and timeouts run
      continue;
    }
    for (int i = 0; i < n && !st.done; ++i) {
      if (!pf[i].revents) continue;
      ares_socket_t r = (pf[i].revents & (POLLIN | POLLERR | POLLHUP)) ? pf[i].fd : ARES_SOCKET_BAD;
      ares_socket_t w = (pf[i].revents & POLLOUT) ? pf[i].fd : ARES_SOCKET_BAD;
      ares_process_fd(ch, r, w);
    }
  }
  bool timedOut = !st.done;
  ares_destroy(ch);  // cancels a pending query; its callback runs here
  if (timedOut) {
    out.Err = "lookup " + host + ": i/o timeout";
  } else if (st.status != ARES_SUCCESS) {
    out.Err = "lookup " + host + ": " + ares_strerror(st.status);
  } else {
    out.Addrs = std::move(st.addrs);
    if (out.Addrs.empty()) out.Err = "lookup " + host + ": no such host";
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

IPv6TargetTest probeIPv6Target(sock::Deadline shared, const std::string& host, int port,
                               const AAAAResolverConfig& dns, Duration connectLimit) {
  IPv6TargetTest t;
  t.Hostname = host;
  t.TCPv6Port = port;
  AAAALookup lk = lookupAAAA(host, shared, dns);
  if (lk.Addrs.empty()) {
    t.Error = "AAAA lookup failed";
    return t;
  }
  t.AAAAResolved = true;
  t.AAAAAddress = lk.Addrs.front();
  auto t0 = sock::Clock::now();
  sock::Dialed c = sock::dial("tcp6", t.AAAAAddress, port, connectLimit, shared);
  t.TCPv6RTTms = toMillis(sock::Clock::now() - t0);
  if (!c.err.empty()) {
    t.Error = "TCPv6 dial failed: " + shortenIPv6Err(c.err);
    return t;
  }
  t.TCPv6Connected = true;  // closed at once by the socket's owner; nothing is sent
  return t;
}

IPv6TargetTest probeIPv6Target(sock::Deadline shared, const std::string& host, int port) {
  return probeIPv6Target(shared, host, port, AAAAResolverConfig{}, kConnectLimit);
}

IPv6Result runIPv6Probe(const IPv6ProbeConfig& cfg, const std::vector<LocalIfAddr>& local) {
  auto start = sock::Clock::now();
  IPv6Result r;
  r.IPv6Addresses = selectGlobalIPv6(local);
  r.HasIPv6Address = !r.IPv6Addresses.empty();
  auto shared = start + std::chrono::duration_cast<sock::Clock::duration>(cfg.SharedLimit);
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
  r.DurationMs = toMillis(sock::Clock::now() - start);
  return r;
}

IPv6Result RunIPv6Probe() {
  return runIPv6Probe({IPv6Targets, kSharedLimit, kConnectLimit, {}}, listLocalIfAddrs());
}

}  // namespace corvane
