#include <gtest/gtest.h>

#include "model/exposure.h"

namespace corvane {
namespace {

TEST(ExposureModelJSON, RecordForms) {
  struct Case {
    const char* name;
    WANExposure rec;
    const char* want;
  };
  WANExposure found;
  found.IP = "203.0.113.7";
  found.Ports = {80, 443, 3389};
  found.Vulns = {"CVE-2019-0708"};
  found.Hostnames = {"vpn.exemplo.com.br"};
  found.Found = true;  // Tags left unfilled: null
  WANExposure notIndexed;  // a 404: found false and no error member
  notIndexed.IP = "203.0.113.8";
  WANExposure failed;
  failed.IP = "203.0.113.9";
  failed.Error = "InternetDB HTTP 429";
  WANExposure emptyLists;  // a reply with empty lists: written as [], not null
  emptyLists.IP = "203.0.113.10";
  emptyLists.Found = true;
  emptyLists.PortsFilled = emptyLists.VulnsFilled = emptyLists.HostnamesFilled = emptyLists.TagsFilled = true;
  const Case cases[] = {
      {"found with empty lists", emptyLists,
       R"({"ip":"203.0.113.10","ports":[],"vulns":[],"hostnames":[],"tags":[],"found":true})"},
      {"empty", WANExposure{},
       R"({"ip":"","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false})"},
      {"found", found,
       R"({"ip":"203.0.113.7","ports":[80,443,3389],"vulns":["CVE-2019-0708"],)"
       R"("hostnames":["vpn.exemplo.com.br"],"tags":null,"found":true})"},
      {"not indexed", notIndexed,
       R"({"ip":"203.0.113.8","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false})"},
      {"http error", failed,
       R"({"ip":"203.0.113.9","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,)"
       R"("error":"InternetDB HTTP 429"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(toJSON(c.rec, 0), c.want) << c.name;
}

}  // namespace
}  // namespace corvane
