#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "net/pathhints.h"

namespace corvane::net {
namespace {

// Sets hints for one test and clears them after, as a run's walk does.
struct Hints {
  explicit Hints(const PathHints& h) { setPathHints(h); }
  ~Hints() { setPathHints({}); }
};

SockAddr at(const char* ip) { return SockAddr::from(*parseIP(ip), 443); }

bool bounded(Deadline got, Deadline far) { return got < far; }

TEST(PathHints, PublicAddresses) {
  struct Case {
    const char* ip;
    bool pub;
  } cases[] = {{"8.8.8.8", true},       {"198.18.0.5", true},   {"2606:4700::1111", true}, {"10.1.2.3", false},
               {"172.20.0.1", false},   {"192.168.0.1", false}, {"100.64.0.1", false},     {"127.0.0.1", false},
               {"169.254.1.1", false},  {"fd00::1", false},     {"fe80::1", false},        {"::1", false}};
  for (const auto& c : cases) EXPECT_EQ(isPublicAddress(*parseIP(c.ip)), c.pub) << c.ip;
}

// Only a way found silent is bounded, and only for what lies past it: a
// private address (this side of the gateway) keeps its whole limit.
TEST(PathHints, BoundsOnlyTheSilentWay) {
  const Deadline far = Clock::now() + std::chrono::minutes(5);
  {
    Hints none({});
    EXPECT_EQ(boundConnect({at("8.8.8.8")}, far), far);
    EXPECT_EQ(boundSystemLookup(far), far);
    EXPECT_EQ(boundServerLookup("1.1.1.1:53", far), far);
    EXPECT_EQ(boundHTTPConnect(Duration{0}), Duration{0});
  }
  {
    PathHints h;
    h.directSilent = true;
    Hints set(h);
    EXPECT_TRUE(bounded(boundConnect({at("8.8.8.8")}, far), far));
    EXPECT_EQ(boundConnect({at("192.168.50.1")}, far), far);
    EXPECT_EQ(boundConnect({at("8.8.8.8"), at("10.0.0.1")}, far), far);
    EXPECT_EQ(boundSystemLookup(far), far);  // the resolvers were not found silent
    EXPECT_TRUE(bounded(boundServerLookup("1.1.1.1:53", far), far));
    EXPECT_EQ(boundServerLookup("192.168.50.1:53", far), far);
    EXPECT_EQ(boundHTTPConnect(std::chrono::seconds(30)), kSilentWayLimit);
    // Through a proxy the connection is the proxy's, judged on its own.
    ::setenv("https_proxy", "http://proxy:3128", 1);
    EXPECT_EQ(boundHTTPConnect(std::chrono::seconds(30)), std::chrono::seconds(30));
    ::unsetenv("https_proxy");
  }
  {
    PathHints h;
    h.dnsSilent = true;
    Hints set(h);
    EXPECT_TRUE(bounded(boundSystemLookup(far), far));
    EXPECT_TRUE(bounded(boundServerLookup("192.168.50.1:53,[fd00::53]:53", far), far));
    EXPECT_EQ(boundServerLookup("1.1.1.1:53", far), far);  // the public resolver answered
    EXPECT_EQ(boundConnect({at("8.8.8.8")}, far), far);    // addresses work
    // A deadline already nearer than the bound stays.
    const Deadline near = Clock::now() + std::chrono::milliseconds(10);
    EXPECT_EQ(boundSystemLookup(near), near);
  }
}

// Web peers that accept and stay silent: every web exchange gets the stall
// limit for its handshake too, through a proxy or not.
TEST(PathHints, SilentWebPeersBoundTheHandshake) {
  PathHints h;
  h.webSilent = true;
  Hints set(h);
  EXPECT_EQ(boundHTTPConnect(std::chrono::seconds(30)), kSilentWebStall);
  EXPECT_EQ(boundHTTPConnect(Duration{0}), kSilentWebStall);
  EXPECT_EQ(boundHTTPConnect(std::chrono::seconds(1)), std::chrono::seconds(1));  // already shorter
  ::setenv("http_proxy", "http://proxy:3128", 1);
  EXPECT_EQ(boundHTTPConnect(std::chrono::seconds(30)), kSilentWebStall);
  ::unsetenv("http_proxy");
}

}  // namespace
}  // namespace corvane::net

// Datagrams that were seen not to come back bound the replies of public
// peers only; a silent way bounds them as it bounds connections.
TEST(PathHintsDatagrams, BoundOnlyWhatWasFoundSilent) {
  using namespace corvane::net;
  const Deadline far = Clock::now() + std::chrono::seconds(30);
  const SockAddr pub = SockAddr::from(*parseIP("52.112.0.1"), 3478);
  const SockAddr lan = SockAddr::from(*parseIP("192.168.0.10"), 123);
  setPathHints({});
  EXPECT_EQ(boundDatagram(pub, far), far);
  PathHints udp;
  udp.udpSilent = true;
  setPathHints(udp);
  EXPECT_LT(boundDatagram(pub, far), far);
  EXPECT_EQ(boundDatagram(lan, far), far);
  PathHints direct;
  direct.directSilent = true;
  setPathHints(direct);
  EXPECT_LT(boundDatagram(pub, far), far);
  EXPECT_EQ(boundDatagram(lan, far), far);
  setPathHints({});
}

// Where only web ports lead out, the other ports past the gateway are the
// silent way; the web ports and the office's own network keep their limits.
TEST(PathHintsPorts, OnlyTheClosedPortsAreBounded) {
  using namespace corvane::net;
  const Deadline far = Clock::now() + std::chrono::seconds(30);
  PathHints h;
  h.otherPortsSilent = true;
  setPathHints(h);
  struct Case {
    const char* ip;
    int port;
    bool bounded;
  } cases[] = {{"52.96.0.1", 993, true}, {"52.96.0.1", 443, false}, {"52.96.0.1", 80, false},
               {"192.168.0.20", 445, false}, {"10.1.1.1", 3389, false}};
  for (const auto& c : cases)
    EXPECT_EQ(boundConnect({SockAddr::from(*parseIP(c.ip), c.port)}, far) < far, c.bounded) << c.ip << ":" << c.port;
  setPathHints({});
  EXPECT_EQ(boundConnect({SockAddr::from(*parseIP("52.96.0.1"), 993)}, far), far);
}

// Probes started beside the look wait for it, each only until the look
// heard its way answer: a local peer the gateway, a public address a public
// address, a name a public address and a resolver. Nothing waits when no
// look is under way; a look that ends lets everything go.
TEST(PathHints, ProbesBesideTheLookWaitForTheirWay) {
  using corvane::net::Way;
  auto started = [](Way way) {
    return std::async(std::launch::async, [way] {
      corvane::net::awaitPathHints(way);
      return corvane::net::pathHints().directSilent;
    });
  };
  auto waiting = [](std::future<bool>& f) {
    return f.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
  };
  corvane::net::setPathHints({});
  auto unheld = started(Way::Name);
  EXPECT_FALSE(waiting(unheld));

  corvane::net::holdPathHints();
  auto local = started(Way::Local);
  auto address = started(Way::Address);
  auto name = started(Way::Name);
  auto second = started(Way::Name);
  EXPECT_TRUE(waiting(local) && waiting(address) && waiting(name));
  corvane::net::noteGatewayAnswered();
  EXPECT_FALSE(waiting(local));
  EXPECT_TRUE(waiting(address) && waiting(name));
  corvane::net::noteAddressAnswered();
  EXPECT_FALSE(waiting(address));
  EXPECT_TRUE(waiting(name));
  corvane::net::noteResolverAnswered();
  EXPECT_FALSE(waiting(name));
  second.get();

  // Until the look ends, and then with what it learnt.
  corvane::net::holdPathHints();
  auto late = started(Way::Name);
  EXPECT_TRUE(waiting(late));
  corvane::net::PathHints h;
  h.directSilent = true;
  corvane::net::setPathHints(h);
  EXPECT_TRUE(late.get());

  // A look that failed lets everything go, with no hints.
  corvane::net::setPathHints({});
  corvane::net::holdPathHints();
  auto failed = started(Way::Address);
  EXPECT_TRUE(waiting(failed));
  corvane::net::releasePathHints();
  EXPECT_FALSE(failed.get());
}
