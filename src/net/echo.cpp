#include "net/echo.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/text.h"
#include "net/dial.h"

namespace corvane::net {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Waits for the echo reply carrying `seq`; other datagrams (late replies to
// earlier requests, errors) are read and skipped. The kernel has already
// matched the identifier to this socket.
bool awaitReply(int fd, bool v6, uint16_t seq, Clock::time_point deadline) {
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    unsigned char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 8) continue;
    const uint8_t replyType = v6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
    uint16_t got = static_cast<uint16_t>((buf[6] << 8) | buf[7]);
    if (buf[0] == replyType && got == seq) return true;
  }
}

}  // namespace

RoundTrips icmpEchoes(const IPAddr& to, int count, Duration interval, Duration wait) {
  RoundTrips r;
  const bool v6 = !to.is4();
  const int proto = v6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, proto);
  if (fd < 0) {
    r.err = "icmp socket: " + errnoText(errno);
    return r;
  }
  Fd owned(fd);
  SockAddr dst = SockAddr::from(to, 0);
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    auto slot = start + std::chrono::duration_cast<Clock::duration>(interval) * i;
    std::this_thread::sleep_until(slot);
    // The kernel fills in the identifier and the checksum on this socket.
    unsigned char pkt[16] = {};
    pkt[0] = v6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    const uint16_t seq = static_cast<uint16_t>(i + 1);
    pkt[6] = static_cast<unsigned char>(seq >> 8);
    pkt[7] = static_cast<unsigned char>(seq & 0xff);
    auto t0 = Clock::now();
    if (::sendto(fd, pkt, sizeof pkt, 0, dst.sa(), dst.len) < 0) {
      // Refused at once (no route): nothing can be measured, as ping says
      // "connect: Network is unreachable". Later refusals are lost probes.
      if (i == 0) {
        r.err = "icmp sendto: " + errnoText(errno);
        return r;
      }
      ++r.sent;
      continue;
    }
    ++r.sent;
    if (awaitReply(fd, v6, seq, t0 + std::chrono::duration_cast<Clock::duration>(wait))) r.ms.push_back(msSince(t0));
  }
  return r;
}

RoundTrips tcpConnectTimes(const IPAddr& to, int port, int count, Duration interval, Duration wait) {
  RoundTrips r;
  const std::string addr = to.str();
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(interval) * i);
    auto t0 = Clock::now();
    Dialed c = dial("tcp", addr, port, wait);
    double ms = msSince(t0);
    ++r.sent;
    Failure f = c.failure();
    if (f == Failure::None || f == Failure::TCPRefused) {
      r.ms.push_back(ms);
    } else if (f != Failure::TCPTimeout && r.ms.empty() && i == 0) {
      // Nothing left the machine (no route, no socket): not a measurement.
      r.err = c.err;
      return r;
    }
  }
  return r;
}

}  // namespace corvane::net
