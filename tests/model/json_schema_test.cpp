// The published schema (docs/corvane-cli.schema.json, installed with the
// package) is the one the record writers describe: a field added to a
// writer changes the schema, and this test asks for the file to follow.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "model/diagdata.h"

namespace corvane {
namespace {

TEST(JsonSchema, PublishedFileIsTheOneTheWritersDescribe) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/docs/corvane-cli.schema.json");
  ASSERT_TRUE(in.good());
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_TRUE(file.str() == jsonSchema())
      << "docs/corvane-cli.schema.json is out of date: corvane-cli -json-schema > docs/corvane-cli.schema.json";
}

TEST(JsonSchema, RunAndTLSRecordWithTheContractsKeys) {
  const auto s = nlohmann::json::parse(jsonSchema());
  EXPECT_EQ(s["$schema"], "https://json-schema.org/draft/2020-12/schema");
  ASSERT_EQ(s["anyOf"].size(), 2u);
  const auto& run = s["anyOf"][0];
  const auto& tls = s["anyOf"][1];
  // The run: the contract's keys are required; a list that may be null says so.
  const auto& req = run["required"];
  for (const char* k : {"Version", "GeneratedAt", "SchemaVersion", "Findings"})
    EXPECT_NE(std::find(req.begin(), req.end(), k), req.end()) << k;
  EXPECT_EQ(run["properties"]["Pings"]["anyOf"][0]["type"], "null");
  const auto& finding = run["properties"]["Findings"]["anyOf"][1]["items"];
  EXPECT_EQ(finding["required"].size(), finding["properties"].size());
  EXPECT_EQ(finding["properties"]["Title"]["description"], "One line, as the report's Top 3 shows it.");
  // The TLS record: no certificate, no expiry.
  const auto& days = tls["properties"]["cert"]["properties"]["days_to_expiry"]["anyOf"];
  EXPECT_EQ(days[0]["type"], "null");
  EXPECT_EQ(days[1]["type"], "integer");
  EXPECT_EQ(tls["properties"]["cipher_suites"]["type"], "array");  // always a list
}

}  // namespace
}  // namespace corvane
