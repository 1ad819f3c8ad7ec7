#include <gtest/gtest.h>

#include "model/m365.h"

namespace corvane {
namespace {

TEST(M365ModelJSON, PopulatedRecordKeepsFieldOrder) {
  M365HealthInfo m;
  m.Probed = true;
  m.GlobalIncident = true;
  m.IssuesActive = 2;
  m.Services = {"Outlook"};
  m.Issues = {{"Outlook", "degraded", "HTTP 503 Service Unavailable", ""},
              {"Outlook", "serviceDegradation", "Atraso na entrega", ""}};
  m.Source = "status.office365.com";
  EXPECT_EQ(toJSON(m, 0),
            R"({"Probed":true,"GlobalIncident":true,"IssuesActive":2,"Services":["Outlook"],)"
            R"("Issues":[{"Service":"Outlook","Status":"degraded","Title":"HTTP 503 Service Unavailable","Started":""},)"
            R"({"Service":"Outlook","Status":"serviceDegradation","Title":"Atraso na entrega","Started":""}],)"
            R"("Source":"status.office365.com","Note":""})");
}

TEST(M365ModelJSON, EmptyRecordWritesNullLists) {
  EXPECT_EQ(toJSON(M365HealthInfo{}, 0),
            R"({"Probed":false,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,)"
            R"("Source":"","Note":""})");
}

}  // namespace
}  // namespace corvane
