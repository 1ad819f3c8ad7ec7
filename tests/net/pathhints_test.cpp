#include <gtest/gtest.h>

#include <cstdlib>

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
