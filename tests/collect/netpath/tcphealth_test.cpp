#include <gtest/gtest.h>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/hostpath.h"
#include "collect/netpath/netpath.h"
#include "collect/netpath/netpath_test_util.h"
#include "collect/netpath/tcphealth.h"
#include "net/dial.h"

namespace corvane {
namespace {

const char* kSnmp =
    "Ip: Forwarding DefaultTTL InReceives\n"
    "Ip: 1 64 12345\n"
    "Icmp: InMsgs InErrors\n"
    "Icmp: 10 0\n"
    "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails EstabResets CurrEstab "
    "InSegs OutSegs RetransSegs InErrs OutRsts InCsumErrors\n"
    "Tcp: 1 200 120000 -1 4242 17 3 99 12 250000 1000 30 0 55 0\n"
    "Udp: InDatagrams NoPorts\n"
    "Udp: 1 2\n";

TEST(TCPHealthParse, CountersFromTheSecondTcpLine) {
  TCPHealth h = parseTCPSnmp(kSnmp);
  EXPECT_EQ(h.SegmentsSent, 1000);
  EXPECT_EQ(h.SegmentsRetrans, 30);
  EXPECT_EQ(h.ResetsReceived, 99);
  EXPECT_EQ(h.ConnectionsActive, 4242);
  EXPECT_DOUBLE_EQ(h.RetransRatePct, 3.0);
  EXPECT_EQ(h.Note, "");
}

TEST(TCPHealthParse, OddInputs) {
  struct Case {
    const char* name;
    std::string text;
    long long sent, retrans, resets, active;
  };
  const Case cases[] = {
      {"no value line", "Tcp: OutSegs RetransSegs\n", 0, 0, 0, 0},
      {"empty", "", 0, 0, 0, 0},
      {"fewer values than names", "Tcp: ActiveOpens OutSegs RetransSegs\nTcp: 5 10\n", 10, 0, 0, 5},
      {"bad value left out", "Tcp: OutSegs RetransSegs\nTcp: x1 +7\n", 0, 7, 0, 0},
      {"overflow left out", "Tcp: OutSegs EstabResets\nTcp: 99999999999999999999 -9223372036854775808\n", 0, 0,
       INT64_MIN, 0},
      {"third Tcp line ignored", "Tcp: OutSegs\nTcp: 4\nTcp: 8\n", 4, 0, 0, 0},
      {"crlf", "Tcp: OutSegs RetransSegs\r\nTcp: 200 1\r\n", 200, 1, 0, 0},
  };
  for (const auto& c : cases) {
    TCPHealth h = parseTCPSnmp(c.text);
    EXPECT_EQ(h.SegmentsSent, c.sent) << c.name;
    EXPECT_EQ(h.SegmentsRetrans, c.retrans) << c.name;
    EXPECT_EQ(h.ResetsReceived, c.resets) << c.name;
    EXPECT_EQ(h.ConnectionsActive, c.active) << c.name;
  }
  EXPECT_DOUBLE_EQ(parseTCPSnmp("Tcp: OutSegs RetransSegs\nTcp: 200 1\n").RetransRatePct, 0.5);
  EXPECT_EQ(parseTCPSnmp("Tcp: OutSegs RetransSegs\nTcp: 0 1\n").RetransRatePct, 0);
}

TEST(TCPHealthRead, FixtureAndMissingFile) {
  testutil::TempDir root;
  setFixtureRoot(root.path());
  TCPHealth missing = GetTCPHealth();
  EXPECT_EQ(missing.Note,
            "/proc/net/snmp indisponível: open " + root.path() + "/proc/net/snmp: no such file or directory");
  EXPECT_EQ(missing.SegmentsSent, 0);
  root.write("proc/net/snmp", kSnmp);
  TCPHealth h = GetTCPHealth();
  setFixtureRoot("");
  EXPECT_EQ(h.Note, "");
  EXPECT_EQ(h.SegmentsSent, 1000);
}

const char* kNetstat =
    "TcpExt: SyncookiesSent TCPOFOQueue TCPSynRetrans\n"
    "TcpExt: 0 40 8\n"
    "IpExt: InNoRoutes\n"
    "IpExt: 0\n";

TEST(TCPHealthWindow, GrowthOverTheRunWithSynRetriesApart) {
  TCPCounters start = parseTCPCounters(kSnmp, kNetstat);
  EXPECT_EQ(start.InSegs, 250000);
  EXPECT_EQ(start.SynRetrans, 8);
  EXPECT_EQ(start.OFOQueue, 40);
  struct Case {
    const char* name;
    long long out, retrans, syn, in, ofo;
    double data, ofoPct, loss;
  } cases[] = {
      // Eight retransmissions, all SYNs to a host that never answered.
      {"syn retries only", 1058, 38, 16, 250100, 40, 0, 0, 0},
      // A lossy upload: data retransmitted.
      {"data retransmitted", 2000, 130, 8, 251000, 40, 10, 0, 10},
      // A lossy download: nothing of ours retransmitted, gaps in what came in.
      {"download gaps", 1100, 30, 8, 260000, 2040, 0, 20, 20},
  };
  for (const auto& c : cases) {
    TCPCounters end = start;
    end.at = start.at + std::chrono::seconds(95);
    end.OutSegs = c.out;
    end.RetransSegs = c.retrans;
    end.SynRetrans = c.syn;
    end.InSegs = c.in;
    end.OFOQueue = c.ofo;
    TCPHealth h = tcpHealthOf(start, end);
    EXPECT_DOUBLE_EQ(h.WindowSec, 95) << c.name;
    EXPECT_EQ(h.SegmentsSent, c.out - 1000) << c.name;
    EXPECT_EQ(h.SynRetrans, c.syn - 8) << c.name;
    EXPECT_DOUBLE_EQ(h.DataRetransRatePct, c.data) << c.name;
    EXPECT_DOUBLE_EQ(h.OutOfOrderPct, c.ofoPct) << c.name;
    EXPECT_DOUBLE_EQ(tcpPathLossPct(h), c.loss) << c.name;
  }
  // Without a start the counters are read since boot, and say so.
  TCPHealth boot = tcpHealthOf(std::nullopt, start);
  EXPECT_EQ(boot.WindowSec, 0);
  EXPECT_EQ(boot.SegmentsSent, 1000);
  EXPECT_EQ(boot.SynRetrans, 8);
  EXPECT_DOUBLE_EQ(boot.DataRetransRatePct, 2.2);
  // A counter that went backwards restarts from zero, never negative.
  TCPCounters reset = start;
  reset.OutSegs = 10;
  EXPECT_EQ(tcpHealthOf(start, reset).SegmentsSent, 10);
}

// In a namespace of its own (its counters are its own), a connect to an
// address that swallows everything retries its SYN; the run's window
// counts those retries apart and the path is not blamed. nstat, asked in
// the same namespace, reads the same counters.
TEST(TCPHealthWindow, SynRetriesToADroppingHostAreNotPathLoss) {
  auto out = testutil::inNetNamespace(testutil::kSwallowingPeerSetup, [] {
    TCPCounters start = readTCPCounters();
    net::Dialed c = net::dial("tcp", "10.9.0.2", 443, std::chrono::milliseconds(2500));
    TCPHealth h = GetTCPHealth(start);
    CmdResult nstat = runCmd(std::chrono::seconds(5), "nstat", {"-az", "TcpExtTCPSynRetrans", "TcpRetransSegs"});
    return c.err + "|" + std::to_string(h.SynRetrans) + "|" + std::to_string(h.SegmentsRetrans) + "|" +
           std::to_string(tcpPathLossPct(h)) + "|" + std::to_string(h.WindowSec > 2) + "|" + nstat.output;
  });
  if (!out) GTEST_SKIP() << "user/network namespaces unavailable";
  ASSERT_EQ(out->rfind("SETUP FAILED", 0), std::string::npos) << *out;
  auto parts = split(*out, "|");
  ASSERT_EQ(parts.size(), 6u) << *out;
  EXPECT_EQ(parts[0], "dial tcp 10.9.0.2:443: i/o timeout");
  EXPECT_GE(std::stoll(parts[1]), 1) << *out;
  EXPECT_EQ(parts[1], parts[2]) << "every retransmission was a SYN: " << *out;
  EXPECT_EQ(std::stod(parts[3]), 0) << *out;
  EXPECT_EQ(parts[4], "1");
  // The namespace started at zero: nstat's absolute values are the window's.
  auto nstatValue = [&](const std::string& name) {
    for (const auto& line : split(parts[5], "\n")) {
      auto f = fields(line);
      if (f.size() >= 2 && f[0] == name) return f[1];
    }
    return std::string("missing");
  };
  EXPECT_EQ(nstatValue("TcpExtTCPSynRetrans"), parts[1]) << parts[5];
  EXPECT_EQ(nstatValue("TcpRetransSegs"), parts[2]) << parts[5];
}

TEST(Replay, IterationAndIntervalRulesWithInjectedHooks) {
  struct Case {
    int iterations, interval;
    size_t samples;
    int wantInterval;
    size_t sleeps;
  };
  const Case cases[] = {{0, 0, 1, 30, 0}, {-3, -1, 1, 30, 0}, {1, 5, 1, 5, 0}, {4, 7, 4, 7, 3}};
  for (const auto& c : cases) {
    std::vector<std::chrono::seconds> slept;
    int pingCalls = 0;
    std::vector<std::string> urls;
    ReplayHooks hooks;
    hooks.sleep = [&](std::chrono::seconds s) { slept.push_back(s); };
    hooks.pings = [&](const std::string& gw, const std::vector<std::string>& dns) {
      ++pingCalls;
      PingResult p;
      p.Target = gw + "|" + (dns.empty() ? "" : dns[0]);
      return std::vector<PingResult>{p};
    };
    hooks.urlTest = [&](const std::string& url, bool pageSpeed) {
      urls.push_back(url + (pageSpeed ? "+psi" : ""));
      URLTestResult u;
      u.URL = url;
      return u;
    };
    Time t0 = std::chrono::system_clock::from_time_t(1700000000);
    int tick = 0;
    hooks.clock = [&] { return t0 + std::chrono::seconds(tick++); };
    ReplayInfo r = RunReplay(c.iterations, c.interval, "10.0.0.1", {"9.9.9.9"}, "exemplo.com.br", hooks);
    EXPECT_EQ(r.Samples.size(), c.samples);
    EXPECT_EQ(r.IntervalSec, c.wantInterval);
    EXPECT_EQ(r.Iterations, static_cast<int>(c.samples));
    EXPECT_EQ(slept.size(), c.sleeps);
    for (auto s : slept) EXPECT_EQ(s.count(), c.wantInterval);
    EXPECT_EQ(pingCalls, static_cast<int>(c.samples));
    EXPECT_EQ(urls, std::vector<std::string>(c.samples, "exemplo.com.br"));  // PageSpeed off
    for (size_t i = 0; i < r.Samples.size(); ++i) {
      EXPECT_EQ(r.Samples[i].Index, static_cast<int>(i + 1));
      EXPECT_EQ(r.Samples[i].Timestamp, t0 + std::chrono::seconds(i));
      EXPECT_EQ(r.Samples[i].PingResults[0].Target, "10.0.0.1|9.9.9.9");
      EXPECT_TRUE(r.Samples[i].URLTest.has_value());
    }
    EXPECT_EQ(r.Note, "");
  }
}

TEST(Replay, NoURLMeansNoURLTest) {
  bool called = false;
  ReplayHooks hooks;
  hooks.sleep = [](std::chrono::seconds) {};
  hooks.pings = [](const std::string&, const std::vector<std::string>&) { return std::vector<PingResult>{}; };
  hooks.urlTest = [&](const std::string&, bool) {
    called = true;
    return URLTestResult{};
  };
  ReplayInfo r = RunReplay(2, 1, "", {}, "", hooks);
  EXPECT_FALSE(called);
  ASSERT_EQ(r.Samples.size(), 2u);
  EXPECT_FALSE(r.Samples[1].URLTest.has_value());
}

}  // namespace
}  // namespace corvane
