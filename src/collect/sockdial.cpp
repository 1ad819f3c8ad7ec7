#include "collect/sockdial.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"

namespace corvane::sock {

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string ipText(const Addr& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.family() == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&a.ss);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
  } else if (a.family() == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a.ss);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

static int portOf(const Addr& a) {
  if (a.family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&a.ss)->sin_port);
  if (a.family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&a.ss)->sin6_port);
  return 0;
}

static void setPort(Addr& a, int port) {
  if (a.family() == AF_INET) reinterpret_cast<sockaddr_in*>(&a.ss)->sin_port = htons(static_cast<uint16_t>(port));
  if (a.family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&a.ss)->sin6_port = htons(static_cast<uint16_t>(port));
}

std::string addrText(const Addr& a) { return joinHostPort(ipText(a), portOf(a)); }

std::string joinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  if (host.find(':') != std::string_view::npos) {
    out += '[';
    out += host;
    out += "]:";
  } else {
    out += host;
    out += ':';
  }
  out += port;
  return out;
}

std::string joinHostPort(std::string_view host, int port) { return joinHostPort(host, std::to_string(port)); }

bool splitHostPort(std::string_view hp, std::string& host, std::string& port, std::string* err) {
  auto fail = [&](const char* why) {
    if (err) *err = "address " + std::string(hp) + ": " + why;
    return false;
  };
  size_t i = hp.rfind(':');
  if (i == std::string_view::npos) return fail("missing port in address");
  size_t j = 0, k = 0;
  std::string_view h;
  if (hp[0] == '[') {
    size_t end = hp.find(']');
    if (end == std::string_view::npos) return fail("missing ']' in address");
    if (end + 1 == hp.size()) return fail("missing port in address");
    if (end + 1 != i) {
      if (hp[end + 1] == ':') return fail("too many colons in address");
      return fail("missing port in address");
    }
    h = hp.substr(1, end - 1);
    j = 1;
    k = end + 1;
  } else {
    h = hp.substr(0, i);
    if (h.find(':') != std::string_view::npos) return fail("too many colons in address");
  }
  if (hp.substr(j).find('[') != std::string_view::npos) return fail("unexpected '[' in address");
  if (hp.substr(k).find(']') != std::string_view::npos) return fail("unexpected ']' in address");
  host = std::string(h);
  port = std::string(hp.substr(i + 1));
  return true;
}

bool parseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
    if (s.size() == 1) return false;
  }
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  out = static_cast<int>(v);
  return true;
}

bool parseIP(std::string_view s, Addr& out) {
  if (s.empty() || s.size() >= INET6_ADDRSTRLEN) return false;
  std::string t(s);
  out = Addr{};
  auto* in = reinterpret_cast<sockaddr_in*>(&out.ss);
  if (inet_pton(AF_INET, t.c_str(), &in->sin_addr) == 1) {
    in->sin_family = AF_INET;
    out.len = sizeof(sockaddr_in);
    return true;
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.ss);
  if (inet_pton(AF_INET6, t.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    out.len = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

namespace {

std::string gaiReason(int rc, int savedErrno) {
  switch (rc) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return "no such host";
    case EAI_SYSTEM:
      return errnoText(savedErrno);
    default: {
      std::string s = gai_strerror(rc);
      return toLower(s);
    }
  }
}

// State shared between a caller and the thread running getaddrinfo, so the
// caller can walk away at its deadline while the thread finishes alone.
struct GaiJob {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Lookup result;
};

Lookup gaiLookup(const std::string& host, int port, int family, int socktype) {
  Lookup out;
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  addrinfo* res = nullptr;
  errno = 0;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0) {
    out.err = "lookup " + host + ": " + gaiReason(rc, errno);
    return out;
  }
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
    Addr a;
    std::memcpy(&a.ss, p->ai_addr, p->ai_addrlen);
    a.len = p->ai_addrlen;
    setPort(a, port);
    out.addrs.push_back(a);
  }
  freeaddrinfo(res);
  if (out.addrs.empty()) out.err = "lookup " + host + ": no such host";
  return out;
}

}  // namespace

Lookup resolve(const std::string& host, int port, int family, int socktype, Deadline deadline) {
  Lookup out;
  Addr lit;
  if (parseIP(host, lit)) {
    if (family != AF_UNSPEC && lit.family() != family) {
      out.err = "address " + host + ": no suitable address found";
      return out;
    }
    setPort(lit, port);
    out.addrs.push_back(lit);
    return out;
  }
  if (host.empty() || host.size() > 1024 || host.find('\0') != std::string::npos) {
    out.err = "lookup " + host + ": no such host";
    return out;
  }
  if (deadline == Deadline::max()) return gaiLookup(host, port, family, socktype);
  if (Clock::now() >= deadline) {
    out.err = "lookup " + host + ": i/o timeout";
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
    out.err = "lookup " + host + ": i/o timeout";
    return out;
  }
  return std::move(job->result);
}

namespace {

int waitFd(int fd, short events, Deadline deadline) {
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (ms > INT_MAX) ms = INT_MAX;
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(ms));
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

// One connect attempt; returns "" or the reason ("connect: ..." / "i/o timeout").
std::string connectOne(int socktype, const Addr& a, Deadline deadline, Dialed& out) {
  int fd = ::socket(a.family(), socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket: " + errnoText(errno);
  Fd owned(fd);
  if (::connect(fd, a.sa(), a.len) != 0) {
    if (errno != EINPROGRESS) return "connect: " + errnoText(errno);
    int rc = waitFd(fd, POLLOUT, deadline);
    if (rc == 0) return "i/o timeout";
    if (rc < 0) return "connect: " + errnoText(errno);
    int soerr = 0;
    socklen_t sl = sizeof soerr;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &sl);
    if (soerr != 0) return "connect: " + errnoText(soerr);
  }
  out.local = Addr{};
  out.local.len = sizeof(out.local.ss);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&out.local.ss), &out.local.len);
  out.remote = a;
  out.fd = std::move(owned);
  return "";
}

}  // namespace

Dialed dial(std::string_view network, const std::string& host, int port, Duration limit, Deadline deadline) {
  Dialed out;
  std::string net(network);
  int family = AF_UNSPEC;
  if (endsWith(net, "4")) family = AF_INET;
  if (endsWith(net, "6")) family = AF_INET6;
  int socktype = startsWith(net, "udp") ? SOCK_DGRAM : SOCK_STREAM;
  auto start = Clock::now();
  Deadline d = deadline;
  if (limit > Duration::zero() && start + limit < d) d = start + std::chrono::duration_cast<Clock::duration>(limit);
  if (port < 0 || port > 65535) {
    out.err = "dial " + net + ": address " + std::to_string(port) + ": invalid port";
    return out;
  }
  Lookup lk = resolve(host, port, family, socktype, d);
  if (!lk.err.empty()) {
    out.err = "dial " + net + ": " + lk.err;
    return out;
  }
  std::string firstErr;
  for (const Addr& a : lk.addrs) {
    if (Clock::now() >= d) {
      if (firstErr.empty()) firstErr = "dial " + net + " " + addrText(a) + ": i/o timeout";
      break;
    }
    std::string why = connectOne(socktype, a, d, out);
    if (why.empty()) return out;
    if (firstErr.empty()) firstErr = "dial " + net + " " + addrText(a) + ": " + why;
  }
  out.err = firstErr;
  return out;
}

Dialed dialAddress(std::string_view network, const std::string& hostport, Duration limit, Deadline deadline) {
  std::string host, port, why;
  if (!splitHostPort(hostport, host, port, &why)) {
    Dialed out;
    out.err = "dial " + std::string(network) + ": " + why;
    return out;
  }
  int p = 0;
  if (!parseInt(port, p) || p < 0 || p > 65535) {
    Dialed out;
    out.err = "dial " + std::string(network) + ": address " + port + ": invalid port";
    return out;
  }
  return dial(network, host, p, limit, deadline);
}

static std::string pairText(const char* op, const Dialed& c) {
  return std::string(op) + " udp " + addrText(c.local) + "->" + addrText(c.remote) + ": ";
}

std::string sendDatagram(const Dialed& c, const void* buf, size_t n, Deadline deadline) {
  for (;;) {
    ssize_t w = ::send(c.fd.get(), buf, n, MSG_NOSIGNAL);
    if (w >= 0) return "";
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return pairText("write", c) + "write: " + errnoText(errno);
    int rc = waitFd(c.fd.get(), POLLOUT, deadline);
    if (rc == 0) return pairText("write", c) + "i/o timeout";
    if (rc < 0) return pairText("write", c) + "write: " + errnoText(errno);
  }
}

long recvDatagram(const Dialed& c, void* buf, size_t cap, Deadline deadline, std::string& err) {
  for (;;) {
    ssize_t r = ::recv(c.fd.get(), buf, cap, 0);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      err = pairText("read", c) + "read: " + errnoText(errno);
      return -1;
    }
    int rc = waitFd(c.fd.get(), POLLIN, deadline);
    if (rc == 0) {
      err = pairText("read", c) + "i/o timeout";
      return -1;
    }
    if (rc < 0) {
      err = pairText("read", c) + "read: " + errnoText(errno);
      return -1;
    }
  }
}

}  // namespace corvane::sock
