// FinishRecord is the one step that changes a run's record after the
// collectors: sanitise, MSP health when absent, the score. These tests pin
// its order and what it leaves for the renderers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_writer.h"
#include "report/analysis.h"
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

namespace corvane {
namespace {

// The JSON carries the findings the report ranks, in its order, each with
// every field of the one field list, after the keys that came before them.
TEST(FinishRecordFindings, RankedAsTheTop3AndWrittenWithEveryField) {
  DiagData d = testutil::richRecord();
  EXPECT_EQ(nlohmann::ordered_json::parse(toJSON(d, 0))["Findings"], nullptr);  // not finished yet
  FinishRecord(d, {});
  ASSERT_TRUE(d.Findings.has_value());
  const std::vector<Finding> top = Top3(d);
  ASSERT_EQ(top.size(), 3u) << "the rich record should raise at least three findings";
  ASSERT_GE(d.Findings->size(), 3u);
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ((*d.Findings)[i].ID, top[i].ID) << i;
    EXPECT_EQ((*d.Findings)[i].Title, top[i].Title) << i;
  }
  for (size_t i = 1; i < d.Findings->size(); ++i)
    EXPECT_GE(findingRank((*d.Findings)[i - 1]), findingRank((*d.Findings)[i])) << i;

  const auto j = nlohmann::ordered_json::parse(toJSON(d, 0));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
            (std::vector<std::string>{"Skipped", "SchemaVersion", "Findings", "QuickLook"}));
  EXPECT_EQ(j["SchemaVersion"], kSchemaVersion);
  std::vector<std::string> fields;
  Finding probe;
  forEachFindingField(probe, [&](const char* key, auto&, const char*, FieldPrivacy) { fields.push_back(key); });
  ASSERT_EQ(j["Findings"].size(), d.Findings->size());
  for (const auto& f : j["Findings"]) {
    std::vector<std::string> got;
    for (const auto& [k, v] : f.items()) got.push_back(k);
    EXPECT_EQ(got, fields);
  }
  EXPECT_EQ(j["Findings"][0]["Owner"], top[0].OwnerRole);
  EXPECT_EQ(j["Findings"][0]["Score"], top[0].Score);

  // Nothing found is an empty list, not the null of an unfinished record.
  d.Findings = std::vector<Finding>{};
  EXPECT_NE(toJSON(d, 0).find(",\"Findings\":[],"), std::string::npos);
}

}  // namespace
}  // namespace corvane
