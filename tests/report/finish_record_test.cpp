// FinishRecord is the one step that changes a run's record after the
// collectors: sanitise, MSP health when absent, the score. These tests pin
// its order and what it leaves for the renderers.
#include <gtest/gtest.h>

#include "base/json_writer.h"
#include "report/build.h"
#include "report/formatter.h"
#include "support/rich_record.h"

namespace corvane {
namespace {

const std::string kHostile = "\x1b[31m<b>\"\x07";

TEST(FinishRecord, MSPCollectorSeesTheSanitisedRecordAndItsTextsAreCleaned) {
  DiagData d = testutil::richRecord(kHostile);
  d.MSPHealth.reset();
  d.Net->DefaultGateway = "192.168.15.1\x1b[2J";
  std::string seenGateway;
  int calls = 0;
  FinishRecord(d, [&](const std::optional<NetInfo>& net) {
    ++calls;
    seenGateway = net ? net->DefaultGateway : "(none)";
    MSPHealth m;
    m.DefaultGateway = seenGateway;
    m.ProxyServer = "proxy.example:3128\x1b[5m";
    m.ProxyConfigured = true;
    return m;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenGateway, "192.168.15.1");  // cleaned before the probe ran
  ASSERT_TRUE(d.MSPHealth.has_value());
  EXPECT_EQ(d.MSPHealth->ProxyServer, "proxy.example:3128");
  ASSERT_TRUE(d.SeverityScore.has_value());
  EXPECT_EQ(toJSON(d, 0).find('\x1b'), std::string::npos);
}

TEST(FinishRecord, HealthOnceScoreAnewOnEveryCall) {
  DiagData d = testutil::richRecord();
  d.MSPHealth.reset();
  d.TCPHealth = TCPHealth{};
  d.TCPHealth->RetransRatePct = 9;  // one correlation
  int calls = 0;
  const MSPHealthCollector counting = [&](const std::optional<NetInfo>&) {
    ++calls;
    return MSPHealth{};
  };
  FinishRecord(d, counting);
  const SeverityScore first = *d.SeverityScore;
  ASSERT_EQ(first.Findings.size(), 1u);
  FinishRecord(d, counting);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(toJSON(*d.SeverityScore, 0), toJSON(first, 0));  // correlations not appended twice

  // The score follows the data: without the retransmissions it is computed anew.
  d.TCPHealth->RetransRatePct = 0;
  FinishRecord(d, counting);
  EXPECT_TRUE(d.SeverityScore->Findings.empty());
  EXPECT_EQ(calls, 1);
}

// The gateway filtered its TCP ports but answered the run's ping: the record
// and the report say it answered, and "NÃO responde" is gone.
TEST(FinishRecord, GatewayThatAnsweredThePingIsNotSilent) {
  DiagData d = testutil::richRecord();
  d.MSPHealth.reset();
  d.Net->DefaultGateway = "192.168.15.1";
  PingResult gw;
  gw.Target = "192.168.15.1";
  gw.Label = "Gateway";
  gw.Sent = 20;
  gw.Recv = 20;
  gw.AvgMs = 0.8;
  d.Pings = {gw};
  std::string text = Build(d, [](const std::optional<NetInfo>& net) {
    MSPHealth m;
    m.DefaultGateway = net->DefaultGateway;
    buildMSPFindings(m);  // as the TCP probe left it: silent
    return m;
  });
  ASSERT_TRUE(d.MSPHealth.has_value());
  EXPECT_TRUE(d.MSPHealth->GatewayReachable);
  EXPECT_EQ(d.MSPHealth->GatewayAnsweredBy, "ping");
  EXPECT_TRUE(d.MSPHealth->Findings.empty());
  EXPECT_EQ(text.find("NÃO responde"), std::string::npos);
}

TEST(FinishRecord, EmptyCollectorLeavesHealthAbsent) {
  DiagData d = testutil::richRecord();
  d.MSPHealth.reset();
  FinishRecord(d, MSPHealthCollector{});
  EXPECT_FALSE(d.MSPHealth.has_value());
  EXPECT_TRUE(d.SeverityScore.has_value());
}

// Build is exactly the two steps: the same text and the same stored record,
// with or without hostile text and with or without a health record.
TEST(FinishRecord, BuildIsFinishThenRender) {
  const MSPHealthCollector fake = [](const std::optional<NetInfo>& net) {
    MSPHealth m;
    m.DefaultGateway = net ? net->DefaultGateway : "";
    m.Findings = {"Gateway não responde"};
    return m;
  };
  for (const std::string& hostile : {std::string(), kHostile}) {
    for (bool withHealth : {true, false}) {
      SCOPED_TRACE(std::string(hostile.empty() ? "plain" : "hostile") + (withHealth ? ", with health" : ", without"));
      DiagData a = testutil::richRecord(hostile);
      if (!withHealth) a.MSPHealth.reset();
      DiagData b = a;
      const std::string built = Build(a, fake);
      FinishRecord(b, fake);
      const DiagData& finished = b;
      EXPECT_EQ(RenderReport(finished), built);
      txtFormatter f;
      buildReport(f, finished);
      EXPECT_EQ(f.result(), built);
      EXPECT_EQ(toJSON(b, 2), toJSON(a, 2));
    }
  }
}

}  // namespace
}  // namespace corvane
