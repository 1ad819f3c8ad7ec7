// Round trips without the ping program, in a network namespace of the
// test's own: the loopback answers, 10.9.0.2 swallows everything (a
// neighbour entry with nobody behind it) and 192.0.2.0/24 has no route.
#include "net/echo.h"

#include <gtest/gtest.h>

#include <sstream>

#include "collect/netpath/netpath_test_util.h"
#include "net/dial.h"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;

// A new namespace starts with the range closed ("65534 0" or "1 0"); the
// setup opens it to the namespace's root group, or checks it is closed.
std::string setup(bool groupsMayPing) {
  return testutil::kSwallowingPeerSetup + (groupsMayPing ? "echo '0 0' > /proc/sys/net/ipv4/ping_group_range\n"
                         : "grep -q '^\\(65534\\|1\\)[[:space:]]0$' /proc/sys/net/ipv4/ping_group_range\n");
}

std::string summary(const RoundTrips& t) {
  std::ostringstream o;
  o << t.sent << "/" << t.ms.size() << "/" << t.err;
  for (double ms : t.ms) o << (ms >= 0 && ms < 1000 ? "" : " bad-time");
  return o.str();
}

IPAddr ip(const char* s) { return *parseIP(s); }

TEST(Echo, IcmpSocketWhereTheGroupMayPing) {
  auto out = testutil::inNetNamespace(setup(true), [] {
    return summary(icmpEchoes(ip("127.0.0.1"), 3, 10ms, 1s)) + "|" + summary(icmpEchoes(ip("::1"), 3, 10ms, 1s)) +
           "|" + summary(icmpEchoes(ip("10.9.0.2"), 2, 10ms, 200ms)) + "|" +
           summary(icmpEchoes(ip("192.0.2.1"), 2, 10ms, 200ms));
  });
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  EXPECT_EQ(*out, "3/3/|3/3/|2/0/|0/0/icmp sendto: network is unreachable");
}

TEST(Echo, IcmpSocketRefusedWhereTheGroupMayNot) {
  auto out = testutil::inNetNamespace(setup(false), [] { return summary(icmpEchoes(ip("127.0.0.1"), 3, 10ms, 1s)); });
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  // EACCES from the kernel when the group is outside ping_group_range.
  EXPECT_EQ(*out, "0/0/icmp socket: permission denied");
}

TEST(Echo, TcpConnectTimesCountARefusalAsAnAnswer) {
  auto out = testutil::inNetNamespace(setup(false), [] {
    // Nothing listens on 127.0.0.1:443: every connect is refused at once.
    return summary(tcpConnectTimes(ip("127.0.0.1"), 443, 3, 10ms, 1s)) + "|" +
           summary(tcpConnectTimes(ip("10.9.0.2"), 443, 2, 10ms, 200ms)) + "|" +
           summary(tcpConnectTimes(ip("192.0.2.1"), 443, 2, 10ms, 200ms));
  });
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  EXPECT_EQ(*out, "3/3/|2/0/|1/0/dial tcp 192.0.2.1:443: connect: network is unreachable");
}

}  // namespace
}  // namespace corvane::net
