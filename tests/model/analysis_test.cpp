#include <gtest/gtest.h>

#include <string>

#include "model/analysis.h"

namespace corvane {
namespace {

TEST(SeverityScoreJSON, PopulatedKeepsFieldOrder) {
  SeverityScore s;
  s.Total = 72;
  s.Label = "AVISO";
  s.Network = 22;
  s.M365 = 17;
  s.Security = 20;
  s.Performance = 13;
  s.Agents = 0;
  s.Findings = {"[AVISO] Login Wi-Fi pendente — Detectado <portal>"};
  EXPECT_EQ(toJSON(s, 0),
            "{\"Total\":72,\"Label\":\"AVISO\",\"Network\":22,\"M365\":17,"
            "\"Security\":20,\"Performance\":13,\"Agents\":0,"
            "\"Findings\":[\"[AVISO] Login Wi-Fi pendente — Detectado "
            "\\u003cportal\\u003e\"]}");
}

// The score is computed with Findings left empty; until a correlation adds a
// line the list is a never-filled list and must read as null, not [].
TEST(SeverityScoreJSON, EmptyFindingsIsNull) {
  EXPECT_EQ(toJSON(SeverityScore{}, 0),
            "{\"Total\":0,\"Label\":\"\",\"Network\":0,\"M365\":0,"
            "\"Security\":0,\"Performance\":0,\"Agents\":0,"
            "\"Findings\":null}");
}

Finding fullFinding() {
  Finding f;
  f.ID = "DNS_SLOW";
  f.Tension = "t";
  f.Mechanism = "m";
  f.OwnerRole = "Analista N1";
  f.Artifact = "TomTicket";
  f.Timeline = "1h";
  return f;
}

TEST(Finding, HasTensionFirstNeedsAllFiveFields) {
  struct Case {
    const char* name;
    std::string Finding::*field;  // nullptr: leave the finding full
    const char* value;
    bool want;
  };
  const Case cases[] = {
      {"all filled", nullptr, "", true},
      {"Tension empty", &Finding::Tension, "", false},
      {"Mechanism empty", &Finding::Mechanism, "", false},
      {"OwnerRole empty", &Finding::OwnerRole, "", false},
      {"Artifact empty", &Finding::Artifact, "", false},
      {"Timeline empty", &Finding::Timeline, "", false},
      // Only raw emptiness counts: blanks are content.
      {"Timeline blank", &Finding::Timeline, " ", true},
      {"Tension blank", &Finding::Tension, "   ", true},
      // Fields outside the block do not matter.
      {"Detail empty", &Finding::Detail, "", true},
      {"NextAction empty", &Finding::NextAction, "", true},
  };
  for (const auto& c : cases) {
    Finding f = fullFinding();
    if (c.field) f.*(c.field) = c.value;
    EXPECT_EQ(f.HasTensionFirst(), c.want) << c.name;
  }
  EXPECT_FALSE(Finding{}.HasTensionFirst());
}

}  // namespace
}  // namespace corvane
