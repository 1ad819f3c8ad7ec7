#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>

#include "collect/cmd.h"
#include "collect/netpath/netpath_test_util.h"
#include "collect/netpath/traceroute.h"

namespace corvane {
namespace {

using testutil::netpathFixture;
using testutil::ScopedPath;
using testutil::TempDir;

struct HopCase {
  const char* line;
  bool isHop;
  int hop;
  std::vector<std::string> ips;
  std::vector<double> rtts;
};

TEST(TraceParse, HopLines) {
  const HopCase cases[] = {
      {" 3  10.1.1.1 (10.1.1.1)  12.345 ms", true, 3, {"10.1.1.1"}, {12.345}},
      {" 7  * * *", true, 7, {}, {-1, -1, -1}},
      {" 4  a.example (10.10.10.1)  10.000 ms 10.10.10.2 (10.10.10.2)  16.000 ms *", true, 4,
       {"10.10.10.1", "10.10.10.2"}, {10, 16, -1}},
      {" 6  edge.example (192.0.2.5)  <1 ms", true, 6, {"192.0.2.5"}, {1}},
      {" 5  198.51.100.7 (198.51.100.7)  3.210 ms !H", true, 5, {"198.51.100.7"}, {3.21}},
      {"12  host", true, 12, {}, {}},
      {"1 x", true, 1, {}, {}},
      {"traceroute to 8.8.8.8 (8.8.8.8), 30 hops max, 60 byte packets", false, 0, {}, {}},
      {" 1:  10.1.0.2                                              0.108ms ", false, 0, {}, {}},
      {" 1?: [LOCALHOST]                      pmtu 1500", false, 0, {}, {}},
      {"     Resume: pmtu 1500 hops 2 back 2 ", false, 0, {}, {}},
      {"", false, 0, {}, {}},
      {" 5", false, 0, {}, {}},
      {"99999999999999999999  1.2.3.4  1 ms", false, 0, {}, {}},
      // IPv6 hops keep their address (written canonically), named or not.
      {" 1  2001:db8:1::1 (2001:db8:1::1)  0.061 ms", true, 1, {"2001:db8:1::1"}, {0.061}},
      {" 2  gw.example (2001:DB8:0:0::2)  1.5 ms 2001:db8::3  2.5 ms", true, 2, {"2001:db8::2", "2001:db8::3"},
       {1.5, 2.5}},
      {" 3  fe80::1%eth0  0.2 ms", true, 3, {"fe80::1%eth0"}, {0.2}},
      {" 4  12:30  1 ms", true, 4, {}, {1}},
      // A stray non-UTF-8 byte in a name does not hide the hop.
      {" 2  r\xff.example (10.0.0.2)  2.5 ms", true, 2, {"10.0.0.2"}, {2.5}},
  };
  for (const auto& c : cases) {
    auto h = parseHopLine(c.line);
    ASSERT_EQ(h.has_value(), c.isHop) << c.line;
    if (!h) continue;
    EXPECT_EQ(h->Hop, c.hop) << c.line;
    EXPECT_EQ(h->IPs, c.ips) << c.line;
    EXPECT_EQ(h->RTTs, c.rtts) << c.line;
  }
}

TEST(TraceParse, HopStatistics) {
  TraceHop one;
  one.RTTs = {12.345};
  computeHopStats(one);
  EXPECT_EQ(one.LossPct, 0);
  EXPECT_EQ(one.JitterMs, 0);
  EXPECT_EQ(one.AvgMs, 12.345);

  TraceHop mixed;
  mixed.RTTs = {10, 16, -1};
  computeHopStats(mixed);
  EXPECT_EQ(mixed.AvgMs, 13);
  EXPECT_EQ(mixed.MinMs, 10);
  EXPECT_EQ(mixed.MaxMs, 16);
  EXPECT_EQ(mixed.JitterMs, 6);
  EXPECT_NEAR(mixed.LossPct, 100.0 / 3, 1e-12);

  TraceHop stars;
  stars.RTTs = {-1, -1, -1};
  computeHopStats(stars);
  EXPECT_EQ(stars.LossPct, 100);
  EXPECT_EQ(stars.AvgMs, 0);

  TraceHop none;
  computeHopStats(none);
  EXPECT_EQ(none.LossPct, 100);
  EXPECT_EQ(none.MinMs, 0);
}

TEST(TraceParse, RecordedOutputs) {
  auto two = parseTraceOutput(netpathFixture("traceroute_two_hops.txt"));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].IPs, std::vector<std::string>{"10.1.0.2"});
  EXPECT_EQ(two[1].RTTs, std::vector<double>{0.062});

  auto q3 = parseTraceOutput(netpathFixture("traceroute_three_probes.txt"));
  ASSERT_EQ(q3.size(), 2u);
  EXPECT_EQ(q3[0].RTTs, (std::vector<double>{0.050, 0.006, 0.004}));

  auto stars = parseTraceOutput(netpathFixture("traceroute_stars.txt"));
  ASSERT_EQ(stars.size(), 4u);
  for (const auto& h : stars) EXPECT_EQ(h.RTTs, (std::vector<double>{-1, -1, -1}));

  auto mixed = parseTraceOutput(netpathFixture("traceroute_mixed.txt"));
  ASSERT_EQ(mixed.size(), 8u);
  EXPECT_EQ(mixed[1].RTTs, std::vector<double>{-1});
  EXPECT_TRUE(mixed[7].RTTs.empty());

  auto crlf = parseTraceOutput(netpathFixture("traceroute_crlf.txt"));
  ASSERT_EQ(crlf.size(), 2u);
  EXPECT_EQ(crlf[1].RTTs, std::vector<double>{9.25});

  // tracepath numbers its lines "1:", which are not hop lines.
  EXPECT_TRUE(parseTraceOutput(netpathFixture("tracepath_two_hops.txt")).empty());
  EXPECT_TRUE(parseTraceOutput(netpathFixture("tracepath_no_reply.txt")).empty());
  EXPECT_TRUE(parseTraceOutput("").empty());
}

// Recorded tracepath runs (iputils 20221126): lost probes, an IPv6 path,
// and the lines that are no hops.
TEST(TraceParse, TracepathLines) {
  auto hops = parseTracepathOutput(
      " 1?: [LOCALHOST]                      pmtu 1500\n"
      " 1:  192.168.0.1                                           0.512ms \n"
      " 2:  no reply\n"
      " 3:  100.64.0.9                                            8.004ms asymm  4 \n"
      " 3:  100.64.0.9                                            7.611ms asymm  4 \n"
      " 4:  2001:db8::1                                           9.1ms reached\r\n"
      " 5:  send failed\n"
      "     Too many hops: pmtu 1500\n"
      "     Resume: pmtu 1500 \n");
  ASSERT_EQ(hops.size(), 4u);
  EXPECT_EQ(hops[0].Hop, 1);
  EXPECT_EQ(hops[1].Hop, 2);
  EXPECT_TRUE(hops[1].IPs.empty());
  EXPECT_EQ(hops[1].RTTs, std::vector<double>{-1});
  EXPECT_EQ(hops[2].IPs, std::vector<std::string>{"100.64.0.9"});
  EXPECT_EQ(hops[2].RTTs, (std::vector<double>{8.004, 7.611}));
  EXPECT_EQ(hops[3].IPs, std::vector<std::string>{"2001:db8::1"});
  computeHopStats(hops[1]);
  EXPECT_EQ(hops[1].LossPct, 100);
}

TEST(TraceParse, MegabytesOfOutput) {
  std::string big;
  for (int i = 0; i < 50000; ++i) big += " 1  10.0.0.1 (10.0.0.1)  1.000 ms\n";
  big += " 2 " + std::string(1 << 20, '*');  // one enormous hop line of stars
  auto hops = parseTraceOutput(big);
  ASSERT_EQ(hops.size(), 50001u);
  EXPECT_EQ(hops.back().RTTs.size(), 1u << 20);
}

// Fake programs: each prints what the test wants and records its arguments
// and locale.
class TraceRun : public ::testing::Test {
 protected:
  void fake(const std::string& name, const std::string& body) {
    dir_.write("bin/" + name,
               "#!/bin/sh\necho \"$LC_ALL $*\" >> " + dir_.path() + "/calls.log\n" + body + "\n", true);
  }
  std::string calls() { return testutil::netpathFixtureAbs(dir_.path() + "/calls.log"); }
  TempDir dir_;
};

TEST_F(TraceRun, TracerouteOutputIsParsedWithStatistics) {
  std::string fx = std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/netpath/traceroute_mixed.txt";
  fake("traceroute", "cat " + fx + "; exit 0");
  fake("tracepath", "echo never; exit 1");
  ScopedPath path(dir_.path() + "/bin", true);
  auto res = RunTraceroutes({"outlook.office365.com", "8.8.8.8"});
  ASSERT_EQ(res.size(), 2u);
  EXPECT_EQ(res[0].Target, "outlook.office365.com");
  EXPECT_EQ(res[1].Target, "8.8.8.8");
  ASSERT_EQ(res[0].Hops.size(), 8u);
  EXPECT_EQ(res[0].Hops[3].AvgMs, 13);  // statistics computed by the task
  EXPECT_EQ(res[0].Hops[7].LossPct, 100);
  EXPECT_EQ(res[0].Error, "");
  std::string log = calls();
  EXPECT_NE(log.find("C -n -m 30 -w 2 -q 1 outlook.office365.com\n"), std::string::npos) << log;
  EXPECT_NE(log.find("C -n -m 30 -w 2 -q 1 8.8.8.8\n"), std::string::npos) << log;
  // tracepath's call would be "-n -m 30 <target>" alone.
  EXPECT_EQ(log.find("C -n -m 30 8.8.8.8\n"), std::string::npos) << "tracepath must not run";
}

TEST_F(TraceRun, FailingTracerouteWithOutputIsStillParsed) {
  fake("traceroute", "echo ' 1  10.0.0.1 (10.0.0.1)  1.0 ms'; exit 1");
  fake("tracepath", "exit 0");
  ScopedPath path(dir_.path() + "/bin", true);
  auto r = runTraceroute("8.8.8.8");
  EXPECT_EQ(r.Error, "");
  ASSERT_EQ(r.Hops.size(), 1u);
  EXPECT_EQ(calls().find("C -n -m 30 8.8.8.8\n"), std::string::npos);
}

TEST_F(TraceRun, SilentFailureFallsBackToTracepath) {
  // traceroute writes only on standard error, which is not read.
  fake("traceroute", "echo 'bad' >&2; exit 2");
  fake("tracepath", "cat " + std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/netpath/tracepath_two_hops.txt");
  ScopedPath path(dir_.path() + "/bin", true);
  auto r = runTraceroute("8.8.8.8");
  EXPECT_EQ(r.Error, "");
  // tracepath's own hop lines: two probes of the router, then the target.
  ASSERT_EQ(r.Hops.size(), 2u);
  EXPECT_EQ(r.Hops[0].IPs, std::vector<std::string>{"10.1.0.2"});
  EXPECT_EQ(r.Hops[0].RTTs, (std::vector<double>{0.108, 0.010}));
  EXPECT_EQ(r.Hops[1].IPs, std::vector<std::string>{"8.8.8.8"});
  EXPECT_EQ(r.Hops[1].RTTs, std::vector<double>{0.091});
  EXPECT_NE(calls().find("C -n -m 30 8.8.8.8\n"), std::string::npos);
}

TEST_F(TraceRun, BothFailingSilentlyGiveTracepathsError) {
  fake("traceroute", "exit 2");
  fake("tracepath", "exit 3");
  ScopedPath path(dir_.path() + "/bin", true);
  EXPECT_EQ(runTraceroute("8.8.8.8").Error, "exit status 3");
}

TEST_F(TraceRun, MissingProgramsGiveTheLookupError) {
  ScopedPath path(dir_.path() + "/empty", false);
  auto r = runTraceroute("8.8.8.8");
  EXPECT_EQ(r.Error, "exec: \"tracepath\": executable file not found in $PATH");
  EXPECT_TRUE(r.Hops.empty());
}

// The real programs in a namespace of three: this host, a router and the
// destinations 8.8.8.8 and 9.9.9.9 behind it. Nothing leaves the machine.
// ICMP rate limits are lifted there: both traces run at once and would
// otherwise lose replies to the kernel's one-per-second budget.
TEST(TraceNamespace, RealTracerouteThroughARouter) {
  TempDir work;
  const std::string pidFile = work.path() + "/holders";
  const std::string setup = "PIDFILE=" + pidFile + R"(
ip link set lo up
setsid unshare -n sleep 120 >/dev/null 2>&1 < /dev/null &
B=$!
setsid unshare -n sleep 120 >/dev/null 2>&1 < /dev/null &
C=$!
echo "$B $C" > $PIDFILE
sleep 0.3
ip link add a0 type veth peer name b0 netns $B
nsenter -t $B -n --preserve-credentials ip link add b1 type veth peer name c0 netns $C
ip addr add 10.1.0.1/24 dev a0; ip link set a0 up
ip route add default via 10.1.0.2
nsenter -t $B -n --preserve-credentials sh -c 'ip link set lo up; ip addr add 10.1.0.2/24 dev b0; ip link set b0 up; ip addr add 10.2.0.1/24 dev b1; ip link set b1 up; ip route add default via 10.2.0.2; echo 1 > /proc/sys/net/ipv4/ip_forward; echo 0 > /proc/sys/net/ipv4/icmp_ratelimit'
nsenter -t $C -n --preserve-credentials sh -c 'ip link set lo up; ip addr add 10.2.0.2/24 dev c0; ip link set c0 up; ip addr add 8.8.8.8/32 dev lo; ip addr add 9.9.9.9/32 dev lo; ip route add default via 10.2.0.1; echo 0 > /proc/sys/net/ipv4/icmp_ratelimit'
# traceroute looks up hop names: no name server here, so it fails at once.
D=$(mktemp -d)
: > $D/resolv.conf
mount --bind $D/resolv.conf /etc/resolv.conf
)";
  auto out = testutil::inNetNamespace(setup, [&] {
    auto start = std::chrono::steady_clock::now();
    auto res = RunTraceroutes({"8.8.8.8", "9.9.9.9"});
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // tracepath over the same path, read by the fallback's parser.
    CmdResult tp = hiddenCmdTimeout(std::chrono::seconds(30), "tracepath", {"-n", "-m", "30", "8.8.8.8"})->output();
    std::string tpLine = "tracepath:";
    for (const auto& h : parseTracepathOutput(tp.output))
      tpLine += " " + std::to_string(h.Hop) + "=" + (h.IPs.empty() ? "-" : h.IPs[0]);
    tpLine += "\n";
    // The two processes that hold the router's and the far end's namespaces.
    std::istringstream holders(testutil::netpathFixtureAbs(pidFile));
    for (pid_t p; holders >> p;) ::kill(p, SIGTERM);
    std::string s = "RunTraceroutes wall=" + std::to_string(ms.count()) + " ms\n" + tpLine;
    for (const auto& r : res) {
      s += r.Target + " err=" + r.Error + "\n";
      for (const auto& h : r.Hops) {
        s += std::to_string(h.Hop) + " " + (h.IPs.empty() ? "-" : h.IPs[0]) + " n=" + std::to_string(h.RTTs.size()) +
             " loss=" + std::to_string(static_cast<int>(h.LossPct)) + (h.AvgMs > 0 ? " timed" : " untimed") + "\n";
      }
    }
    return s;
  }, true);
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  std::printf("%s", out->substr(0, out->find('\n') + 1).c_str());
  std::string body = out->substr(out->find('\n') + 1);
  EXPECT_EQ(body,
            "tracepath: 1=10.1.0.2 2=8.8.8.8\n"
            "8.8.8.8 err=\n1 10.1.0.2 n=1 loss=0 timed\n2 8.8.8.8 n=1 loss=0 timed\n"
            "9.9.9.9 err=\n1 10.1.0.2 n=1 loss=0 timed\n2 9.9.9.9 n=1 loss=0 timed\n");
}

}  // namespace
}  // namespace corvane
