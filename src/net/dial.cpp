#include "net/dial.h"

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
#include <atomic>
#include <algorithm>

#include "base/text.h"
#include "net/pathhints.h"

namespace corvane::net {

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
// A set `cancel` abandons the attempt (the other address family won).
std::string connectOne(int socktype, const SockAddr& a, Deadline deadline, const std::atomic<bool>& cancel,
                       Dialed& out) {
  int fd = ::socket(a.family(), socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket: " + errnoText(errno);
  Fd owned(fd);
  if (::connect(fd, a.sa(), a.len) != 0) {
    if (errno != EINPROGRESS) return "connect: " + errnoText(errno);
    // Short slices, so a race that the other family won ends this one soon.
    for (;;) {
      if (cancel) return "operation was canceled";
      auto now = Clock::now();
      if (now >= deadline) return "i/o timeout";
      int rc = waitFd(fd, POLLOUT, std::min(deadline, now + std::chrono::milliseconds(20)));
      if (rc < 0) return "connect: " + errnoText(errno);
      if (rc > 0) break;
    }
    int soerr = 0;
    socklen_t sl = sizeof soerr;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &sl);
    if (soerr != 0) return "connect: " + errnoText(soerr);
  }
  out.connectedAt = Clock::now();
  out.local = SockAddr{};
  out.local.len = sizeof(out.local.ss);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&out.local.ss), &out.local.len);
  out.remote = a;
  out.fd = std::move(owned);
  return "";
}

// Tries the addresses in order; each gets a fair share of the time left (at
// least 2 s when that much is left), so one silent address does not use up
// the others' time. The first error is reported.
std::string dialSerial(const std::string& net, int socktype, const std::vector<SockAddr>& addrs, Deadline deadline,
                       const std::atomic<bool>& cancel, Dialed& out) {
  std::string firstErr;
  for (size_t i = 0; i < addrs.size(); ++i) {
    auto now = Clock::now();
    if (now >= deadline) {
      if (firstErr.empty()) firstErr = "dial " + net + " " + addrText(addrs[i]) + ": i/o timeout";
      break;
    }
    auto remaining = deadline - now;
    auto share = remaining / static_cast<long>(addrs.size() - i);
    if (share < std::chrono::seconds(2)) share = std::min<Clock::duration>(std::chrono::seconds(2), remaining);
    std::string why = connectOne(socktype, addrs[i], now + share, cancel, out);
    if (why.empty()) return "";
    if (firstErr.empty()) firstErr = "dial " + net + " " + addrText(addrs[i]) + ": " + why;
    if (cancel) break;
  }
  return firstErr;
}

// Addresses of the resolver's first family are tried first; when the name
// also has addresses of the other family, those start 300 ms later in
// parallel, so a host with broken IPv6 is neither unreachable nor measured
// as slow (the usual "happy eyeballs" dial). The first success wins.
std::string dialRace(const std::string& net, int socktype, const std::vector<SockAddr>& primary,
                     const std::vector<SockAddr>& fallback, Deadline deadline, Dialed& out) {
  struct Race {
    std::mutex m;
    std::condition_variable cv;
    int finished = 0;
    bool won = false;
    std::string primaryErr;
    std::atomic<bool> cancel{false};
    Dialed winner;
  } race;
  auto finish = [&](bool isPrimary, std::string err, Dialed d) {
    std::lock_guard<std::mutex> lk(race.m);
    ++race.finished;
    if (err.empty() && !race.won) {
      race.won = true;
      race.cancel = true;
      race.winner = std::move(d);
    }
    if (isPrimary) race.primaryErr = std::move(err);
    race.cv.notify_all();
  };
  {
    std::jthread p([&] {
      Dialed d;
      std::string e = dialSerial(net, socktype, primary, deadline, race.cancel, d);
      finish(true, std::move(e), std::move(d));
    });
    std::jthread f([&] {
      {
        std::unique_lock<std::mutex> lk(race.m);
        auto start = std::min(Clock::now() + std::chrono::milliseconds(300), deadline);
        // A primary that fails early starts the fallback at once.
        race.cv.wait_until(lk, start, [&] { return race.finished > 0; });
        if (race.won) {
          race.finished++;
          race.cv.notify_all();
          return;
        }
      }
      Dialed d;
      std::string e = dialSerial(net, socktype, fallback, deadline, race.cancel, d);
      finish(false, std::move(e), std::move(d));
    });
    std::unique_lock<std::mutex> lk(race.m);
    race.cv.wait(lk, [&] { return race.won || race.finished == 2; });
    race.cancel = true;
  }
  if (!race.won) return race.primaryErr;
  out = std::move(race.winner);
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
  Lookup lk = lookupHost(host, port, family, socktype, d);
  if (!lk.err.empty()) {
    out.err = "dial " + net + ": " + lk.err;
    return out;
  }
  const Clock::time_point resolved = Clock::now();
  if (socktype == SOCK_STREAM) d = boundConnect(lk.addrs, d);
  std::vector<SockAddr> primary, fallback;
  for (const auto& a : lk.addrs) (a.family() == lk.addrs[0].family() ? primary : fallback).push_back(a);
  // A datagram "connect" only sets the peer: nothing to race.
  if (socktype == SOCK_STREAM && !fallback.empty()) {
    out.err = dialRace(net, socktype, primary, fallback, d, out);
  } else {
    std::atomic<bool> never{false};
    out.err = dialSerial(net, socktype, lk.addrs, d, never, out);
  }
  // Set last: the race hands over the winner's whole record.
  out.resolvedAt = resolved;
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
  // A public peer past a way found silent gets the short wait.
  deadline = boundDatagram(c.remote, deadline);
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

}  // namespace corvane::net
