#include <gtest/gtest.h>

#include "geoip/geoip.h"
#include "geoip/https_env.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

TEST(GeoExposure, DangerousPortSet) {
  EXPECT_EQ(dangerousPorts(), (std::vector<int>{22, 23, 445, 1433, 3306, 3389, 5432, 5900, 6379, 8086, 9200, 27017}));
}

TEST(GeoExposure, ServiceAnswers) {
  testing::HttpsEnv env;
  struct Case {
    const char* name;
    HttpReply reply;
    const char* json;  // whole record, compact
  };
  const std::string found =
      R"({"ip":"198.51.100.1","ports":[80,443,3389],"vulns":["CVE-2019-0708"],"hostnames":["vpn.exemplo.com.br"],)"
      R"("tags":["vpn"],"cpes":["cpe:/a:x"]})";
  const Case cases[] = {
      {"found", {200, "", {}, found},
       R"({"ip":"203.0.113.7","ports":[80,443,3389],"vulns":["CVE-2019-0708"],"hostnames":["vpn.exemplo.com.br"],)"
       R"("tags":["vpn"],"found":true})"},
      {"found, empty lists and a null", {200, "", {}, R"({"ip":"x","ports":[],"vulns":[],"hostnames":[],"tags":null})"},
       R"({"ip":"203.0.113.7","ports":[],"vulns":[],"hostnames":[],"tags":null,"found":true})"},
      {"not indexed", {404, "", {}, R"({"detail":"No information available"})"},
       R"({"ip":"203.0.113.7","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false})"},
      {"rate limited", {429, "", {}, ""},
       R"({"ip":"203.0.113.7","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,)"
       R"("error":"InternetDB HTTP 429"})"},
      {"server error", {503, "", {}, found},
       R"({"ip":"203.0.113.7","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,)"
       R"("error":"InternetDB HTTP 503"})"},
      {"not JSON", {200, "", {}, "<html>"},
       R"({"ip":"203.0.113.7","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,)"
       R"("error":"invalid character '\u003c' looking for beginning of value"})"},
      {"empty body", {200, "", {}, ""},
       R"({"ip":"203.0.113.7","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,"error":"EOF"})"},
      {"port as text", {200, "", {}, R"({"ports":["80"]})"},
       R"({"ip":"203.0.113.7","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,)"
       R"("error":"json: cannot unmarshal string into field internetDBResponse.ports of type int"})"},
      {"port beyond int", {200, "", {}, R"({"ports":[1e99]})"},
       R"({"ip":"203.0.113.7","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,)"
       R"("error":"json: cannot unmarshal number into field internetDBResponse.ports of type int"})"},
  };
  for (const auto& c : cases) {
    HttpServer srv([&](const HttpRequest&) { return c.reply; }, env.tls());
    geoip::ExposureService svc{srv.url(""), std::chrono::seconds(8)};
    WANExposure e = geoip::getShodanExposure({}, "203.0.113.7", svc);
    EXPECT_EQ(toJSON(e, 0), c.json) << c.name;
    auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    EXPECT_EQ(reqs[0].target, "/203.0.113.7");
    EXPECT_EQ(reqs[0].header("User-Agent"), "ORVELTA-Corvane/4.0.0");
  }
}

TEST(GeoExposure, FailuresBecomeTheRecordsError) {
  testing::HttpsEnv env;
  WANExposure e = geoip::getShodanExposure({}, "", geoip::ExposureService{"https://127.0.0.1:1", {}});
  EXPECT_EQ(toJSON(e, 0),
            R"({"ip":"","ports":null,"vulns":null,"hostnames":null,"tags":null,"found":false,"error":"IP vazio"})");
  testing::SilentServer silent;
  e = geoip::getShodanExposure({}, "203.0.113.7", geoip::ExposureService{silent.url(""), std::chrono::milliseconds(300)});
  EXPECT_EQ(e.IP, "203.0.113.7");
  EXPECT_FALSE(e.Found);
  EXPECT_NE(e.Error, "");
  e = geoip::getShodanExposure({}, "203.0.113.7", geoip::ExposureService{testing::closedURL(""), std::chrono::seconds(8)});
  EXPECT_NE(e.Error, "");
  // A body far larger than any real answer is not read to the end.
  HttpServer huge([](const HttpRequest&) { return HttpReply{200, "", {}, "[" + std::string(geoip::kSmallBodyCap, ' ') + "]"}; },
                  env.tls());
  e = geoip::getShodanExposure({}, "203.0.113.7", geoip::ExposureService{huge.url(""), std::chrono::seconds(8)});
  EXPECT_FALSE(e.Found);
  EXPECT_NE(e.Error, "");
}

TEST(GeoExposure, Section) {
  auto render = [](const std::optional<WANExposure>& e) {
    txtFormatter f;
    writeWANExposureSection(f, e);
    return f.result();
  };
  const std::string head =
      "\n" + std::string(70, '=') + "\n  EXPOSICAO INTERNET (SHODAN)\n" + std::string(70, '=') + "\n";
  WANExposure web;
  web.IP = "203.0.113.7";
  web.Found = true;
  web.Ports = {80, 443};
  WANExposure rdp = web;
  rdp.Ports = {80, 443, 3389};
  rdp.Vulns = {"CVE-2019-0708", "CVE-2020-0609"};
  rdp.Tags = {"vpn", "self-signed"};
  rdp.Hostnames = {"a.exemplo.com.br", "b.exemplo.com.br"};
  WANExposure none = web;
  none.Ports.clear();
  WANExposure notIndexed;
  notIndexed.IP = "203.0.113.8";
  WANExposure failed;
  failed.IP = "203.0.113.9";
  failed.Error = "InternetDB HTTP 429";
  struct Case {
    const char* name;
    std::optional<WANExposure> e;
    std::string body;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "  [dados de exposição não coletados]\n"},
      {"error", failed, "  Erro: InternetDB HTTP 429\n"},
      {"not indexed", notIndexed, "  IP 203.0.113.8 não indexado pelo Shodan (sem exposição detectada).\n"},
      {"web only", web, "  IP Público:                  203.0.113.7\n  Portas abertas:              80, 443\n"},
      {"no ports", none, "  IP Público:                  203.0.113.7\n  Portas abertas:              nenhuma detectada\n"},
      {"everything", rdp,
       "  IP Público:                  203.0.113.7\n"
       "  Portas abertas:              80, 443, 3389  [ALERTA] portas sensíveis expostas\n"
       "\n  [CRITICO] VULNERABILIDADES DETECTADAS (2 CVE(s)):\n    - CVE-2019-0708\n    - CVE-2020-0609\n"
       "  Tags Shodan:                 vpn, self-signed\n"
       "  Hostnames:                   a.exemplo.com.br, b.exemplo.com.br\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.e), head + c.body) << c.name;
}

}  // namespace
}  // namespace corvane
