// The one dialer of the program: TCP and UDP with a time limit (name
// resolution included), and datagram exchange under a deadline. Error texts
// keep the layered form "dial tcp 10.0.0.1:445: connect: connection refused"
// so that the common shortening rule (keep the last layer) gives the same
// words everywhere, and net/failure.h reads their class back.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"  // Duration
#include "net/lookup.h"

namespace corvane::net {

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

struct Dialed {
  Fd fd;
  SockAddr local;
  SockAddr remote;
  std::string err;  // "dial tcp 1.2.3.4:80: connect: connection refused"
  Clock::time_point resolvedAt{};   // when the name had its addresses
  Clock::time_point connectedAt{};  // when the connection was made
  Failure failure() const { return classifyFailure(err); }
};

// Dials "tcp"/"tcp4"/"tcp6"/"udp" to host and port within `limit` (name
// resolution included), never past `deadline`. A name with addresses of
// both families is dialled "happy eyeballs" style: the second family starts
// 300 ms after the first, and the first connection wins. UDP sockets are
// connected, so reads only see the peer's datagrams.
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

}  // namespace corvane::net
