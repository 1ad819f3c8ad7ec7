#include "collect/web/m365.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "geoip/https_env.h"
#include "report/formatter.h"
#include "report/sections.h"
#include "support/raw_http_server.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

const char* kOutlook = "/owa/healthcheck.htm";
const char* kTeams = "/api/healthcheck/v1/healthCheck";
const char* kAzure = "/common/healthcheck";
const char* kFeed = "/api/v2/status.json";

m365::HealthEndpoints endpointsOf(const HttpServer& s) {
  m365::HealthEndpoints ep;
  ep.pages = {{"Outlook", s.url(kOutlook)}, {"Teams", s.url(kTeams)}, {"Azure AD", s.url(kAzure)}};
  ep.feedURL = s.url(kFeed);
  ep.feedHost = "status.office365.com";
  return ep;
}

TEST(M365Health, PagesAndFeed) {
  testing::HttpsEnv env;
  HttpReply ok{200, "", {}, "OK"};
  HttpReply quietFeed{200, "", {}, R"({"status":"ok","issues":[]})"};
  struct Case {
    const char* name;
    std::map<std::string, HttpReply> replies;  // path -> reply; missing = 200 OK
    const char* json;
  };
  const Case cases[] = {
      {"all fine", {{kFeed, quietFeed}},
       R"({"Probed":true,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
       R"("Note":"Endpoints M365 respondem normalmente"})"},
      {"one page 503", {{kOutlook, {503, "", {}, "x"}}, {kFeed, quietFeed}},
       R"({"Probed":true,"GlobalIncident":false,"IssuesActive":1,"Services":["Outlook"],"Issues":[{"Service":"Outlook",)"
       R"("Status":"degraded","Title":"HTTP 503 Service Unavailable","Started":""}],"Source":"","Note":""})"},
      {"504 plus maintenance in a 200 body",
       {{kTeams, {504, "Gateway Time-out", {}, ""}}, {kAzure, {200, "", {}, "Scheduled MainTenance tonight"}}},
       R"({"Probed":true,"GlobalIncident":true,"IssuesActive":2,"Services":["Teams","Azure AD"],"Issues":[)"
       R"({"Service":"Teams","Status":"degraded","Title":"HTTP 504 Gateway Time-out","Started":""},)"
       R"({"Service":"Azure AD","Status":"degraded","Title":"HTTP 200 OK","Started":""}],"Source":"","Note":""})"},
      {"500 and 404 are not trouble", {{kOutlook, {500, "", {}, "boom"}}, {kTeams, {404, "", {}, ""}}},
       R"({"Probed":true,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
       R"("Note":"Endpoints M365 respondem normalmente"})"},
      {"phrase past the 8 KiB cap", {{kOutlook, {200, "", {}, std::string(8192, 'a') + "service unavailable"}}},
       R"({"Probed":true,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
       R"("Note":"Endpoints M365 respondem normalmente"})"},
      {"feed adds issues, services listed once",
       {{kTeams, {503, "", {}, ""}},
        {kFeed, {200, "", {}, R"({"status":"degraded","issues":[{"serviceName":"Teams","status":"serviceDegradation",)"
                              R"("title":"Atrasos"},{"serviceName":"Exchange Online","status":"investigating","title":"Fila"}]})"}}},
       R"({"Probed":true,"GlobalIncident":true,"IssuesActive":3,"Services":["Teams","Exchange Online"],"Issues":[)"
       R"({"Service":"Teams","Status":"degraded","Title":"HTTP 503 Service Unavailable","Started":""},)"
       R"({"Service":"Teams","Status":"serviceDegradation","Title":"Atrasos","Started":""},)"
       R"({"Service":"Exchange Online","Status":"investigating","Title":"Fila","Started":""}],)"
       R"("Source":"status.office365.com","Note":""})"},
      {"feed not 200", {{kFeed, {503, "", {}, R"({"issues":[{"serviceName":"X"}]})"}}},
       R"({"Probed":true,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
       R"("Note":"Endpoints M365 respondem normalmente"})"},
      {"feed with wrong types", {{kFeed, {200, "", {}, R"({"issues":[{"serviceName":7}]})"}}},
       R"({"Probed":true,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
       R"("Note":"Endpoints M365 respondem normalmente"})"},
      {"feed not JSON", {{kFeed, {200, "", {}, "<rss/>"}}},
       R"({"Probed":true,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
       R"("Note":"Endpoints M365 respondem normalmente"})"},
  };
  for (const auto& c : cases) {
    HttpServer srv(
        [&](const HttpRequest& q) {
          auto it = c.replies.find(q.target);
          return it == c.replies.end() ? ok : it->second;
        },
        env.tls());
    M365HealthInfo h = m365::getM365Health(endpointsOf(srv));
    EXPECT_EQ(toJSON(h, 0), c.json) << c.name;
    auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 4u) << c.name;
    // Asked at once: in any order, each once.
    std::multiset<std::string> targets;
    for (const auto& r : reqs) {
      targets.insert(r.target);
      EXPECT_EQ(r.header("User-Agent"), "ORVELTA-Corvane/2.7") << c.name;
    }
    EXPECT_EQ(targets, (std::multiset<std::string>{kOutlook, kTeams, kAzure, kFeed})) << c.name;
  }
}

TEST(M365Health, NoAnswersAndTheOverallLimit) {
  testing::HttpsEnv env;
  m365::HealthEndpoints ep;
  ep.pages = {{"Outlook", testing::closedURL(kOutlook)}, {"Teams", testing::closedURL(kTeams)},
              {"Azure AD", testing::closedURL(kAzure)}};
  ep.feedURL = testing::closedURL(kFeed);
  ep.feedHost = "status.office365.com";
  const char* offline =
      R"({"Probed":false,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
      R"("Note":"Sem conectividade com endpoints M365 — diagnóstico de status indisponível",)"
      R"("Unanswered":["Outlook","Teams","Azure AD"]})";
  EXPECT_EQ(toJSON(m365::getM365Health(ep), 0), offline);

  // Pages that never answer are asked at once: one page's silence does not
  // spend the shared limit of the others (asked one after another, the
  // third page and the feed would never have been asked at all).
  testing::SilentServer silent;
  for (auto& p : ep.pages) p.url = silent.url(kOutlook);
  ep.feedURL = silent.url(kFeed);
  ep.each = std::chrono::milliseconds(1000);
  ep.overall = std::chrono::milliseconds(1200);
  EXPECT_EQ(toJSON(m365::getM365Health(ep), 0), offline);
  EXPECT_EQ(silent.connectionsMade(), 4);
}

// Two of three pages silent (one dropped, one refused): nothing says
// "normalmente", and the silent ones are named.
TEST(M365Health, PagesThatDidNotAnswerAreNamedNotOK) {
  testing::HttpsEnv env;
  HttpServer srv([](const HttpRequest&) { return HttpReply{200, "", {}, "OK"}; }, env.tls());
  testing::SilentServer silent;
  m365::HealthEndpoints ep = endpointsOf(srv);
  ep.pages[1].url = silent.url(kTeams);
  ep.pages[2].url = testing::closedURL(kAzure);
  ep.each = std::chrono::milliseconds(300);
  M365HealthInfo h = m365::getM365Health(ep);
  EXPECT_TRUE(h.Probed);
  EXPECT_EQ(h.IssuesActive, 0);
  EXPECT_EQ(h.Unanswered, (std::vector<std::string>{"Teams", "Azure AD"}));
  EXPECT_EQ(h.Note, "Sem resposta de Teams, Azure AD — status desses serviços desconhecido");
  txtFormatter f;
  writeM365HealthSection(f, h);
  EXPECT_EQ(f.result(), "\n" + std::string(70, '=') + "\n  STATUS DO MICROSOFT 365\n" + std::string(70, '=') +
                            "\n"
                            "  Status global:               sem incidentes nas páginas que responderam\n"
                            "  [SEM RESPOSTA] Teams — página de saúde não respondeu\n"
                            "  [SEM RESPOSTA] Azure AD — página de saúde não respondeu\n"
                            "  Sem resposta de Teams, Azure AD — status desses serviços desconhecido\n");
}

// Pages whose head never completes did not answer: a bare "503" status
// line that stalls is no incident, endless headers are no healthy service.
TEST(M365Health, HeadsThatNeverCompleteAreNoAnswer) {
  const char* offline =
      R"({"Probed":false,"GlobalIncident":false,"IssuesActive":0,"Services":null,"Issues":null,"Source":"",)"
      R"("Note":"Sem conectividade com endpoints M365 — diagnóstico de status indisponível",)"
      R"("Unanswered":["Outlook","Teams","Azure AD"]})";
  struct Case {
    const char* name;
    std::vector<testing::RawStep> script;
    bool repeat;
  } cases[] = {
      {"503 status line then stall", {{"HTTP/1.1 503 Service Unavailable\r\n", 5000}}, false},
      {"endless headers", {{"HTTP/1.1 200 OK\r\n", 0}, {"X-Pad: aaaaaaaaaaaaaaaa\r\n", 1}}, true},
  };
  for (const auto& c : cases) {
    testing::RawHttpServer srv(c.script, c.repeat);
    m365::HealthEndpoints ep;
    ep.pages = {{"Outlook", srv.url(kOutlook)}, {"Teams", srv.url(kTeams)}, {"Azure AD", srv.url(kAzure)}};
    ep.feedURL = srv.url(kFeed);
    ep.feedHost = "status.office365.com";
    ep.each = std::chrono::milliseconds(300);
    ep.overall = std::chrono::milliseconds(2000);
    EXPECT_EQ(toJSON(m365::getM365Health(ep), 0), offline) << c.name;
  }
}

TEST(M365Health, PageJudgement) {
  struct Case {
    int status;
    const char* body;
    bool trouble;
  };
  const Case cases[] = {{503, "", true},  {504, "ok", true},          {200, "SERVICE UNAVAILABLE", true},
                        {200, "ok", false}, {500, "error", false},      {404, "not found", false},
                        {200, "under Maintenance", true}, {502, "Service  Unavailable", false}};
  for (const auto& c : cases) EXPECT_EQ(m365::pageInTrouble(c.status, c.body), c.trouble) << c.status << " " << c.body;
}

TEST(M365Health, Section) {
  auto render = [](const std::optional<M365HealthInfo>& m) {
    txtFormatter f;
    writeM365HealthSection(f, m);
    return f.result();
  };
  const std::string head = "\n" + std::string(70, '=') + "\n  STATUS DO MICROSOFT 365\n" + std::string(70, '=') + "\n";
  M365HealthInfo offline;
  offline.Note = "Sem conectividade com endpoints M365 — diagnóstico de status indisponível";
  M365HealthInfo fine;
  fine.Probed = true;
  fine.Note = "Endpoints M365 respondem normalmente";
  M365HealthInfo one;
  one.Probed = true;
  one.IssuesActive = 1;
  one.Services = {"Outlook"};
  one.Issues = {{"Outlook", "degraded", "HTTP 503 Service Unavailable", ""}};
  M365HealthInfo global = one;
  global.IssuesActive = 2;
  global.GlobalIncident = true;
  global.Services = {"Outlook", "Exchange Online"};
  global.Issues.push_back({"Exchange Online", "serviceDegradation", "Atraso", ""});
  M365HealthInfo accented = one;
  accented.Issues = {{"Teams", "degradação", "Lentidão", ""}};
  global.Source = "status.office365.com";
  EXPECT_EQ(render(std::nullopt), "");
  EXPECT_EQ(render(offline), "");
  EXPECT_EQ(render(fine), head +
                              "  Status global:               OK — endpoints respondem normalmente\n"
                              "  Endpoints M365 respondem normalmente\n");
  EXPECT_EQ(render(one), head +
                             "  Status global:               1 incidente(s) detectado(s)\n"
                             "  Serviços afetados:           Outlook\n"
                             "  [DEGRADED] Outlook — HTTP 503 Service Unavailable\n");
  EXPECT_EQ(render(global), head +
                                "  Status global:               2 incidente(s) detectado(s) — INCIDENTE GLOBAL\n"
                                "  Serviços afetados:           Outlook, Exchange Online\n"
                                "  [DEGRADED] Outlook — HTTP 503 Service Unavailable\n"
                                "  [SERVICEDEGRADATION] Exchange Online — Atraso\n"
                                "  Fonte:                       status.office365.com\n");
  // Accented letters are upper-cased as well, the rest of the line untouched.
  EXPECT_EQ(render(accented), head +
                                  "  Status global:               1 incidente(s) detectado(s)\n"
                                  "  Serviços afetados:           Outlook\n"
                                  "  [DEGRADAÇÃO] Teams — Lentidão\n");
}

}  // namespace
}  // namespace corvane
