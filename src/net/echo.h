// Round trips measured without the ping program: echo requests on the
// unprivileged ICMP socket that Linux offers to the groups in
// net.ipv4.ping_group_range, and, where even that is closed, the time a TCP
// connect takes to be answered (accepted or refused: both are the peer
// speaking). Used when ping itself cannot run (no binary, no capability, a
// closed group range), so a machine without the right to ping still gets
// the path measured.
#pragma once

#include <string>
#include <vector>

#include "base/json_writer.h"  // Duration
#include "net/ip.h"

namespace corvane::net {

struct RoundTrips {
  int sent = 0;
  std::vector<double> ms;  // one per answer, in milliseconds
  std::string err;         // set when no probe could be sent at all
};

// `count` ICMP echo requests, `interval` apart, each answered within `wait`
// or counted lost. err reads "icmp socket: permission denied" (or the like)
// when this user may not open the socket, and "icmp sendto: network is
// unreachable" when the first request could not leave.
RoundTrips icmpEchoes(const IPAddr& to, int count, Duration interval, Duration wait);

// `count` TCP connects to `port`, `interval` apart, each within `wait`. A
// refusal is an answer; a time-out is a loss. err is set only when no
// connect could be started (no route, no socket).
RoundTrips tcpConnectTimes(const IPAddr& to, int port, int count, Duration interval, Duration wait);

}  // namespace corvane::net
