// -push-gateway: the group's address, the PUT the gateway is sent and what
// a failure says. The real gateway and a Prometheus that scrapes it are
// tried end to end in tests/e2e/pushgateway_test.sh.
#include "cli/pushgateway.h"

#include <gtest/gtest.h>

#include "cli/options.h"
#include "support/http_server.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

TEST(PushGateway, GroupAddressOfAMachine) {
  struct Case {
    const char* url;
    const char* instance;
    const char* want;
  } cases[] = {
      {"http://pg:9091", "ws-ana.corp", "http://pg:9091/metrics/job/corvane/instance/ws-ana.corp"},
      {"http://pg:9091//", "ws01", "http://pg:9091/metrics/job/corvane/instance/ws01"},
      {"https://pg.example/prefix/", "WS_01-a", "https://pg.example/prefix/metrics/job/corvane/instance/WS_01-a"},
      // Anything that could change the path goes in base64url.
      {"http://pg:9091", "a/b", "http://pg:9091/metrics/job/corvane/instance@base64/YS9i"},
      {"http://pg:9091", "ação", "http://pg:9091/metrics/job/corvane/instance@base64/YcOnw6Nv"},
      {"http://pg:9091", "", "http://pg:9091/metrics/job/corvane/instance@base64/="},
  };
  for (const auto& c : cases) EXPECT_EQ(pushGroupURL(c.url, c.instance), c.want) << c.instance;
}

TEST(PushGateway, AddressIsCheckedAsAnOption) {
  struct Case {
    const char* value;
    const char* err;  // "" when accepted
  } cases[] = {
      {"http://127.0.0.1:9091", ""},
      {"https://ana:segredo@pg.example/", ""},
      {"ftp://pg.example", "invalid value \"ftp://pg.example\" for flag -push-gateway: not an http or https URL"},
      {"pg.example:9091", "invalid value \"pg.example:9091\" for flag -push-gateway: not an http or https URL"},
      {"http://pg.example/?job=x",
       "invalid value \"http://pg.example/?job=x\" for flag -push-gateway: a query or fragment has no place in "
       "the gateway's address"},
      {"http://ana:segredo@/x", "invalid value \"http://ana:***@/x\" for flag -push-gateway: no host"},
      {"", "flag needs a non-empty value: -push-gateway"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string err, diag;
    EXPECT_EQ(parseOptions({"-push-gateway", c.value}, o, &err, &diag), std::string(c.err).empty()) << c.value;
    EXPECT_EQ(err, c.err);
  }
}

TEST(PushGateway, PutsTheTextAsTheMachinesGroup) {
  HttpServer gw([](const HttpRequest&) { return HttpReply{200, "", {}, ""}; });
  const std::string text = "# TYPE corvane_severity_score gauge\ncorvane_severity_score 88\n";
  EXPECT_EQ(pushMetrics(gw.url("/"), "ws01", text), "");
  auto reqs = gw.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PUT");  // replaces the group: no stale series of an earlier run
  EXPECT_EQ(reqs[0].target, "/metrics/job/corvane/instance/ws01");
  EXPECT_EQ(reqs[0].header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(reqs[0].body, text);
}

TEST(PushGateway, FailuresSayWhyWithoutThePassword) {
  HttpServer refusing([](const HttpRequest&) {
    return HttpReply{400, "", {}, "pushed metrics are invalid: segredo\n"};
  });
  std::string url = refusing.url("/");
  url.insert(url.find("//") + 2, "ana:segredo@");
  EXPECT_EQ(pushMetrics(url, "ws01", "x"), "HTTP 400 Bad Request: pushed metrics are invalid: ***");
  HttpServer moved([](const HttpRequest&) { return HttpReply{307, "", {{"Location", "http://elsewhere/"}}, ""}; });
  EXPECT_EQ(pushMetrics(moved.url("/"), "ws01", "x"), "HTTP 307 Temporary Redirect");  // not followed
  std::string closed;
  {
    HttpServer gone([](const HttpRequest&) { return HttpReply{}; });
    closed = gone.url("/");
  }
  EXPECT_NE(pushMetrics(closed, "ws01", "x", std::chrono::seconds(2)), "");
}

}  // namespace
}  // namespace corvane
