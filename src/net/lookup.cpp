#include "net/lookup.h"

#include <ares.h>
#include <netdb.h>
#include <resolv.h>
#include <unistd.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "net/pathhints.h"

namespace corvane::net {

std::vector<std::string> Lookup::texts() const {
  std::vector<std::string> out;
  for (const auto& a : addrs) {
    std::string t = a.ip().str();
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  }
  return out;
}

// ------------------------------------------------------------ system resolver

namespace {

// glibc answers EAI_AGAIN both when a server said SERVFAIL/REFUSED (at once)
// and when every try went unanswered (after the resolver's own time-out,
// one second at the very least). The time it took tells them apart.
constexpr auto kResolverTimeoutFloor = std::chrono::seconds(1);

// When the resolver gave up at once, the cause may lie below DNS: no route
// to any server it asks (an unplugged cable, no default route). Connecting
// a datagram socket asks the kernel for the route without sending anything.
// Returns "dial udp <server>:53: connect: <reason>" when no server has a
// route, "" otherwise (or when the servers cannot be read).
std::string resolverUnreachable() {
  struct __res_state st {};
  if (res_ninit(&st) != 0) return "";
  std::string firstErr;
  bool anyRoute = false;
  for (int i = 0; i < st.nscount && !anyRoute; ++i) {
    const sockaddr_in& ns = st.nsaddr_list[i];
    // Servers of other families sit in the resolver's private extension:
    // without them nothing is known, so nothing is claimed.
    if (ns.sin_family != AF_INET) {
      anyRoute = true;
      break;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      anyRoute = true;
      break;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&ns), sizeof ns) == 0) {
      anyRoute = true;
    } else if (firstErr.empty() && (errno == ENETUNREACH || errno == EHOSTUNREACH)) {
      auto a = SockAddr::fromSockaddr(reinterpret_cast<const sockaddr*>(&ns), sizeof ns);
      firstErr = "dial udp " + (a ? addrText(*a) : std::string("?")) + ": connect: " + errnoText(errno);
    } else {
      anyRoute = true;  // another failure says nothing about the route
    }
    ::close(fd);
  }
  res_nclose(&st);
  return anyRoute ? "" : firstErr;
}

std::string gaiReason(const std::string& host, int rc, int savedErrno, Clock::duration took) {
  switch (rc) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return lookupError(host, Failure::NameNotFound);
    case EAI_AGAIN:
      if (took >= kResolverTimeoutFloor) return lookupError(host, Failure::DNSTimeout);
      if (std::string why = resolverUnreachable(); !why.empty()) return "lookup " + host + ": " + why;
      return lookupError(host, Failure::DNSServerFailure);
    case EAI_FAIL:
      return lookupError(host, Failure::DNSServerFailure);
    case EAI_SYSTEM:
      return "lookup " + host + ": " + errnoText(savedErrno);
    default:
      return "lookup " + host + ": " + toLower(gai_strerror(rc));
  }
}

Lookup gaiLookup(const std::string& host, int port, int family, int socktype) {
  Lookup out;
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  addrinfo* res = nullptr;
  errno = 0;
  auto start = Clock::now();
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0) {
    out.err = gaiReason(host, rc, errno, Clock::now() - start);
    return out;
  }
  for (addrinfo* p = res; p; p = p->ai_next) {
    auto a = SockAddr::fromSockaddr(p->ai_addr, p->ai_addrlen);
    if (!a) continue;
    a->setPort(port);
    out.addrs.push_back(*a);
  }
  freeaddrinfo(res);
  if (out.addrs.empty()) out.err = lookupError(host, Failure::NameNotFound);
  return out;
}

// State shared between a caller and the thread running getaddrinfo, so the
// caller can walk away at its deadline while the thread finishes alone.
struct GaiJob {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Lookup result;
};

}  // namespace

Lookup lookupHost(const std::string& host, int port, int family, int socktype, Deadline deadline) {
  Lookup out;
  if (auto ip = parseIP(host)) {
    SockAddr lit = SockAddr::from(*ip, port);
    if (family != AF_UNSPEC && lit.family() != family) {
      out.err = "address " + host + ": no suitable address found";
      return out;
    }
    out.addrs.push_back(lit);
    return out;
  }
  if (host.empty() || host.size() > 1024 || host.find('\0') != std::string::npos) {
    out.err = lookupError(host, Failure::NameNotFound);
    return out;
  }
  deadline = boundSystemLookup(deadline);
  if (deadline == Deadline::max()) return gaiLookup(host, port, family, socktype);
  if (Clock::now() >= deadline) {
    out.err = lookupError(host, Failure::DNSTimeout);
    return out;
  }
  auto job = std::make_shared<GaiJob>();
  std::thread([job, host, port, family, socktype] {
    Lookup r = gaiLookup(host, port, family, socktype);
    std::lock_guard<std::mutex> lk(job->mu);
    job->result = std::move(r);
    job->done = true;
    job->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lk(job->mu);
  if (!job->cv.wait_until(lk, deadline, [&] { return job->done; })) {
    out.err = lookupError(host, Failure::DNSTimeout);
    return out;
  }
  return std::move(job->result);
}

// --------------------------------------------------------- direct DNS queries

namespace {

struct AresState {
  bool done = false;
  int status = ARES_ENOTFOUND;
  std::vector<SockAddr> addrs;
  // The channel's sockets and what it waits for on each, kept from the
  // socket-state callback: the one way of learning them that every c-ares
  // release from 1.18 on supports without deprecation.
  std::map<ares_socket_t, short> socks;
};

void onSockState(void* arg, ares_socket_t s, int readable, int writable) {
  auto* st = static_cast<AresState*>(arg);
  short ev = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  if (ev) st->socks[s] = ev;
  else st->socks.erase(s);
}

void onAddrInfo(void* arg, int status, int /*timeouts*/, ares_addrinfo* res) {
  auto* st = static_cast<AresState*>(arg);
  st->done = true;
  st->status = status;
  if (status == ARES_SUCCESS && res) {
    for (auto* n = res->nodes; n; n = n->ai_next)
      if (auto a = SockAddr::fromSockaddr(n->ai_addr, n->ai_addrlen)) st->addrs.push_back(*a);
  }
  if (res) ares_freeaddrinfo(res);
}

void aresLibraryInit() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

Failure aresFailure(int status) {
  switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_ENONAME:
      return Failure::NameNotFound;
    case ARES_ETIMEOUT:
      return Failure::DNSTimeout;
    default:
      return Failure::DNSServerFailure;
  }
}

}  // namespace

Lookup lookupDNS(const std::string& host, int family, const DNSQuery& q, Deadline deadline) {
  Lookup out;
  deadline = boundServerLookup(q.servers, deadline);
  aresLibraryInit();
  auto fail = [&](Failure f) { out.err = lookupError(host, f, q.servers); };

  AresState st;
  ares_options opts{};
  int mask = ARES_OPT_SOCK_STATE_CB;
  opts.sock_state_cb = onSockState;
  opts.sock_state_cb_data = &st;
  if (q.attemptTimeout > Duration::zero()) {
    opts.timeout = static_cast<int>(std::max<long long>(1, toMillis(q.attemptTimeout)));
    mask |= ARES_OPT_TIMEOUTMS;
  }
  if (q.tries > 0) {
    opts.tries = q.tries;
    mask |= ARES_OPT_TRIES;
  }
  char dnsOnly[] = "b";
  if (!q.servers.empty()) {
    // Only the given servers: no hosts file, no search domains.
    opts.flags = ARES_FLAG_NOSEARCH;
    opts.lookups = dnsOnly;
    mask |= ARES_OPT_FLAGS | ARES_OPT_LOOKUPS;
  }
  if (q.tcp) {
    opts.flags |= ARES_FLAG_USEVC;
    mask |= ARES_OPT_FLAGS;
  }
  ares_channel ch = nullptr;
  if (int rc = ares_init_options(&ch, &opts, mask); rc != ARES_SUCCESS) {
    out.err = "lookup " + host + ": resolver init: " + ares_strerror(rc);
    return out;
  }
  if (!q.servers.empty()) {
    if (int rc = ares_set_servers_ports_csv(ch, q.servers.c_str()); rc != ARES_SUCCESS) {
      ares_destroy(ch);
      out.err = "lookup " + host + ": resolver servers: " + ares_strerror(rc);
      return out;
    }
  }
  ares_addrinfo_hints hints{};
  hints.ai_family = family;
  hints.ai_flags = ARES_AI_NOSORT;
  ares_getaddrinfo(ch, host.c_str(), nullptr, &hints, onAddrInfo, &st);
  // Drive the channel ourselves so the deadline bounds the lookup no matter
  // how long the resolver's own retries would take.
  while (!st.done) {
    auto now = Clock::now();
    if (now >= deadline) break;
    std::vector<pollfd> pfds;
    for (const auto& [s, ev] : st.socks) pfds.push_back({s, ev, 0});
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    timeval maxtv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
    timeval tv{};
    timeval* t = ares_timeout(ch, &maxtv, &tv);
    long long ms = t ? static_cast<long long>(t->tv_sec) * 1000 + (t->tv_usec + 999) / 1000 : 0;
    ms = std::clamp<long long>(ms, 1, 60'000);
    int rc = ::poll(pfds.data(), static_cast<nfds_t>(pfds.size()), static_cast<int>(ms));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) {
      ares_process_fd(ch, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // lets retries and time-outs run
      continue;
    }
    for (const auto& p : pfds) {
      if (st.done) break;
      if (!p.revents) continue;
      ares_socket_t r = (p.revents & (POLLIN | POLLERR | POLLHUP)) ? p.fd : ARES_SOCKET_BAD;
      ares_socket_t w = (p.revents & POLLOUT) ? p.fd : ARES_SOCKET_BAD;
      ares_process_fd(ch, r, w);
    }
  }
  bool timedOut = !st.done;
  ares_destroy(ch);  // cancels a pending query; its callback runs here
  if (timedOut) {
    fail(Failure::DNSTimeout);
  } else if (st.status != ARES_SUCCESS) {
    fail(aresFailure(st.status));
  } else {
    for (const auto& a : st.addrs)
      if (family == AF_UNSPEC || a.family() == family) out.addrs.push_back(a);
    if (out.addrs.empty()) fail(Failure::NameNotFound);
  }
  return out;
}

}  // namespace corvane::net
