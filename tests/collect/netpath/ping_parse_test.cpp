#include <gtest/gtest.h>

#include "collect/netpath/ping_dns_tcp.h"
#include "collect/netpath/netpath_test_util.h"

namespace corvane {
namespace {

using testutil::netpathFixture;

struct PingCase {
  const char* fixture;
  int sent, recv;
  double loss, avg, min, max, jitter;
};

class PingParseFixtures : public ::testing::TestWithParam<PingCase> {};

TEST_P(PingParseFixtures, ParsesRecordedOutput) {
  const PingCase& c = GetParam();
  PingResult r;
  parsePingOutput(netpathFixture(c.fixture), r);
  EXPECT_EQ(r.Sent, c.sent);
  EXPECT_EQ(r.Recv, c.recv);
  EXPECT_NEAR(r.LossPct, c.loss, 1e-9);
  EXPECT_NEAR(r.AvgMs, c.avg, 1e-9);
  EXPECT_NEAR(r.MinMs, c.min, 1e-9);
  EXPECT_NEAR(r.MaxMs, c.max, 1e-9);
  EXPECT_NEAR(r.JitterMs, c.jitter, 1e-9);
  EXPECT_EQ(r.Error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, PingParseFixtures,
    ::testing::Values(
        PingCase{"ping_ok_literal.txt", 3, 3, 0, 0.214 / 3, 0.055, 0.092, 0.013777777777777776},
        PingCase{"ping_ok_name.txt", 3, 3, 0, 0.161 / 3, 0.048, 0.061, (0.061 - 0.161 / 3 + 0.161 / 3 - 0.052 + 0.161 / 3 - 0.048) / 3},
        // 17 of 20 replies: 15 % loss.
        PingCase{"ping_partial_loss.txt", 20, 17, 15, 20.50588235294118, 19.8, 25.0, 0.7979238754325271},
        // The summary says 0 received: total loss, no times.
        PingCase{"ping_loss_total.txt", 3, 0, 100, 0, 0, 0, 0},
        PingCase{"ping_unreachable_errors.txt", 20, 0, 100, 0, 0, 0, 0},
        // Replies but no summary: statistics filled, loss stays 0; the cut
        // last line carries no time.
        PingCase{"ping_truncated.txt", 0, 0, 0, 20, 10, 30, 20.0 / 3},
        // A duplicate reply is still a time.
        PingCase{"ping_duplicates.txt", 2, 2, 0, 2, 1, 3, 2.0 / 3}),
    [](const auto& info) {
      std::string n = info.param.fixture;
      return n.substr(0, n.find('.'));
    });

TEST(PingParse, EmptyAndJunkOutputMeansTotalLoss) {
  for (const char* text : {"", "\n\n", "ping: unknown host\n", "time=abc ms", "packets transmitted"}) {
    PingResult r;
    parsePingOutput(text, r);
    EXPECT_EQ(r.Sent, 0) << text;
    EXPECT_EQ(r.LossPct, 100) << text;
    EXPECT_EQ(r.AvgMs, 0) << text;
  }
}

TEST(PingParse, SummaryCountsThatDoNotFitCountAsZero) {
  PingResult r;
  parsePingOutput("99999999999999999999 packets transmitted, 3 received\ntime=1.0 ms\n", r);
  EXPECT_EQ(r.Sent, 0);
  EXPECT_EQ(r.Recv, 3);
  EXPECT_EQ(r.LossPct, 0);
  EXPECT_EQ(r.AvgMs, 1.0);
}

TEST(PingParse, ExtractRTTsFallsBackToSecondGroup) {
  RE2 twoGroups(R"(a=(\d*)|b=(\d+))");
  EXPECT_EQ(extractRTTs("a=1 b=2 a=3", twoGroups), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(extractRTTs("time=1.5 ms time=2ms time=7. ms", rttPattern()), (std::vector<double>{1.5, 2, 7}));
}

TEST(PingParse, StatisticsUseMeanAbsoluteDeviation) {
  PingResult r;
  calcPingStats(r, {10, 20, 30});
  EXPECT_EQ(r.AvgMs, 20);
  EXPECT_EQ(r.MinMs, 10);
  EXPECT_EQ(r.MaxMs, 30);
  EXPECT_NEAR(r.JitterMs, 20.0 / 3, 1e-12);
  PingResult untouched;
  calcPingStats(untouched, {});
  EXPECT_EQ(untouched.AvgMs, 0);
}

TEST(PingParse, MegabytesOfOutputStayLinear) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "64 bytes from 8.8.8.8: icmp_seq=1 ttl=57 time=12.5 ms\n";
  big += "100000 packets transmitted, 100000 received, 0% packet loss\n";
  PingResult r;
  parsePingOutput(big, r);
  EXPECT_EQ(r.Sent, 100000);
  EXPECT_EQ(r.AvgMs, 12.5);
  EXPECT_EQ(r.JitterMs, 0);
}

struct StatusCase {
  double loss, avg;
  const char* error;
  const char* status;
};

TEST(PingStatus, FirstRuleThatApplies) {
  const StatusCase cases[] = {
      {0, 0, "exit status 2", "ERRO"}, {50, 10, "", "CRITICO"},  {100, 0, "", "CRITICO"},
      {15, 10, "", "DEGRADADO"},       {10.5, 200, "", "DEGRADADO"}, {0, 150.5, "", "LENTO"},
      {5, 200, "", "LENTO"},           {0, 20, "", "OK"},           {0, 0, "", "SEM RESP"},
      {5, 20, "", "PERDA"},            {10, 150, "", "PERDA"},
  };
  for (const auto& c : cases) {
    PingResult r;
    r.LossPct = c.loss;
    r.AvgMs = c.avg;
    r.Error = c.error;
    EXPECT_EQ(pingStatus(r), c.status) << c.loss << " " << c.avg << " " << c.error;
  }
}

TEST(PingTargets, GatewayAndFirstTwoDNSServersPrecedeTheFixedTable) {
  auto t = pingTargetList("", {"9.9.9.9"});
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].host, "9.9.9.9");
  EXPECT_EQ(t[0].label, "DNS Primário");
  EXPECT_EQ(t[1].host, "8.8.8.8");
  EXPECT_EQ(t[1].label, "Google DNS");
  EXPECT_EQ(t[5].label, "Azure AD");

  t = pingTargetList("192.168.0.1", {"a", "b", "c", "d"});
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].label, "Gateway");
  EXPECT_EQ(t[1].host, "a");
  EXPECT_EQ(t[2].host, "b");
  EXPECT_EQ(t[2].label, "DNS Secundário");
  EXPECT_EQ(t[3].host, "8.8.8.8");
}

TEST(DnsStats, MeanRoundsHalfAwayToOneDecimal) {
  DnsResult r;
  dnsStats(r, {12, 13, 13});
  EXPECT_EQ(r.AvgMs, 12.7);
  EXPECT_EQ(r.MinMs, 12);
  EXPECT_EQ(r.MaxMs, 13);
  DnsResult h;
  dnsStats(h, {1, 2, 2, 2});  // 1.75 -> 1.8
  EXPECT_EQ(h.AvgMs, 1.8);
  DnsResult none;
  dnsStats(none, {});
  EXPECT_EQ(none.AvgMs, 0);
}

}  // namespace
}  // namespace corvane
