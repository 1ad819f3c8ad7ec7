// Small socket helpers shared by the UDP and TCP probes: name resolution with
// a deadline we enforce ourselves, TCP/UDP dialing with a time limit, and
// datagram exchange under a deadline. Error texts keep the layered form
// "dial tcp 10.0.0.1:445: connect: connection refused" so that the common
// shortening rule (keep the last layer) gives the same words everywhere.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"  // Duration

namespace corvane::sock {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// Owning file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Addr {
  sockaddr_storage ss{};
  socklen_t len = 0;
  int family() const { return ss.ss_family; }
  const sockaddr* sa() const { return reinterpret_cast<const sockaddr*>(&ss); }
};

// "1.2.3.4" / "2001:db8::1" (no port, no brackets).
std::string ipText(const Addr& a);
// "1.2.3.4:5" / "[2001:db8::1]:5".
std::string addrText(const Addr& a);

// host:port, with the host in brackets when it contains ':'.
std::string joinHostPort(std::string_view host, std::string_view port);
std::string joinHostPort(std::string_view host, int port);

// Splits "host:port" or "[v6]:port". On failure returns false and fills err
// with a text like "address x: missing port in address".
bool splitHostPort(std::string_view hostport, std::string& host, std::string& port,
                   std::string* err = nullptr);

// Strict decimal integer with an optional sign; false on anything else or
// overflow of int.
bool parseInt(std::string_view s, int& out);

// True when `s` is an IPv4 or IPv6 literal (no zone).
bool parseIP(std::string_view s, Addr& out);

struct Lookup {
  std::vector<Addr> addrs;  // in resolver order, port filled in
  std::string err;          // "lookup <host>: <reason>" on failure
};

// Resolves `host` through the system resolver. `family` is AF_UNSPEC,
// AF_INET or AF_INET6; `socktype` SOCK_STREAM or SOCK_DGRAM. Literals never
// reach the resolver. The deadline is enforced here: when it passes first,
// the lookup is abandoned (its thread finishes on its own) and err ends in
// "i/o timeout". Deadline::max() waits for the resolver's own limits.
Lookup resolve(const std::string& host, int port, int family, int socktype, Deadline deadline);

struct Dialed {
  Fd fd;
  Addr local;
  Addr remote;
  std::string err;  // "dial tcp 1.2.3.4:80: connect: connection refused"
};

// Dials "tcp"/"tcp4"/"tcp6"/"udp" to host and port within `limit` (name
// resolution included), never past `deadline`. UDP sockets are connected, so
// reads only see the peer's datagrams.
Dialed dial(std::string_view network, const std::string& host, int port, Duration limit,
            Deadline deadline = Deadline::max());
// Same, for a "host:port" text.
Dialed dialAddress(std::string_view network, const std::string& hostport, Duration limit,
                   Deadline deadline = Deadline::max());

// One datagram each way on a connected UDP socket. Errors read
// "write udp L->R: <reason>" / "read udp L->R: <reason>" where the reason is
// "i/o timeout" or "read: connection refused" and the like.
std::string sendDatagram(const Dialed& c, const void* buf, size_t n, Deadline deadline);
// Returns the number of bytes received (the datagram is cut to `cap`), or -1
// with err set.
long recvDatagram(const Dialed& c, void* buf, size_t cap, Deadline deadline, std::string& err);

}  // namespace corvane::sock
