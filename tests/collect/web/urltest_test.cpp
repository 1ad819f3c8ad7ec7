#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/http.h"
#include "base/text.h"
#include "base/url.h"
#include "collect/web/urltest.h"
#include "report/formatter.h"
#include "report/sections.h"
#include "support/http_server.h"
#include "support/raw_http_server.h"
#include "support/test_tls.h"

namespace corvane {

using namespace std::chrono_literals;
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::closedPort;
using testing::KeyCert;
using testing::TestCA;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// One report field line as the text formatter writes it.
std::string fieldLine(const std::string& label, const std::string& value) {
  return "  " + padRight(label + ":", 28) + " " + value + "\n";
}

// A port nobody listens on: bound, read, released.
URLTestOptions fastOptions() {
  URLTestOptions o;
  o.httpTimeout = 5s;
  o.sslTimeout = 5s;
  o.ocspTimeout = 5s;
  o.pageSpeedTimeout = 5s;
  o.sslPort = closedPort();
  return o;
}

// ---------------------------------------------------------- normalisation

struct NormCase {
  const char* name;
  std::string input;
  std::string wantURL;
  std::string wantDomain;
  std::string wantError;  // "" = parses
};

class URLTestNormalise : public ::testing::TestWithParam<NormCase> {};

TEST_P(URLTestNormalise, RecordBeforeAnyRequest) {
  const auto& c = GetParam();
  ParsedURL p;
  std::string target = normalizeTestURL(c.input);
  std::string err = trimSpace(c.input).empty() ? "URL vazia" : parseURL(target, p);
  if (!c.wantError.empty()) {
    auto r = runURLTest(c.input, false, fastOptions());  // stops before any request
    EXPECT_EQ(r.Error, c.wantError);
    EXPECT_EQ(r.URL, c.wantURL);
    EXPECT_FALSE(r.Reachable);
    EXPECT_EQ(r.PageSpeedScore, -1);
    EXPECT_EQ(r.PageSpeedSource, "skipped");
    return;
  }
  ASSERT_EQ(err, "");
  EXPECT_EQ(p.hostname(), c.wantDomain);
  std::string url =
      (hasURLScheme(trimSpace(c.input), "http") || hasURLScheme(trimSpace(c.input), "https")) ? c.input : target;
  EXPECT_EQ(url, c.wantURL);
}

const std::string kLongPath(10000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, URLTestNormalise,
    ::testing::Values(
        NormCase{"BareHostWithPathAndSpaces", "  www.exemplo.com.br/contato  ", "https://www.exemplo.com.br/contato",
                 "www.exemplo.com.br", ""},
        NormCase{"SchemeKeptUntrimmed", " https://www.exemplo.com.br ", " https://www.exemplo.com.br ",
                 "www.exemplo.com.br", ""},
        // Schemes are case-insensitive: no second scheme is put in front.
        NormCase{"UpperCaseSchemeIsAScheme", "HTTPS://Exemplo.com", "HTTPS://Exemplo.com", "Exemplo.com", ""},
        NormCase{"UpperCasePlainHTTP", "HTTP://x.com.br/a", "HTTP://x.com.br/a", "x.com.br", ""},
        NormCase{"IPv6Literal", "https://[2001:db8::1]:8443/x", "https://[2001:db8::1]:8443/x", "2001:db8::1", ""},
        NormCase{"UserInfo", "https://user:senha@www.exemplo.com.br/", "https://user:senha@www.exemplo.com.br/",
                 "www.exemplo.com.br", ""},
        NormCase{"LongPath", "www.exemplo.com.br/" + kLongPath, "https://www.exemplo.com.br/" + kLongPath,
                 "www.exemplo.com.br", ""},
        NormCase{"Empty", "   ", "   ", "", "URL vazia"},
        NormCase{"SpaceInHost", "https://exem plo.com", "https://exem plo.com", "",
                 "URL inválida: parse \"https://exem plo.com\": invalid character \" \" in host name"},
        NormCase{"BadPort", "exemplo.com:abc/x", "https://exemplo.com:abc/x", "",
                 "URL inválida: parse \"https://exemplo.com:abc/x\": invalid port \":abc\" after host"},
        NormCase{"UnclosedBracket", "https://[::1/x", "https://[::1/x", "",
                 "URL inválida: parse \"https://[::1/x\": missing ']' in host"},
        NormCase{"BadEscape", "https://h.com/%zz", "https://h.com/%zz", "",
                 "URL inválida: parse \"https://h.com/%zz\": invalid URL escape \"%zz\""},
        NormCase{"BadUserinfo", "https://us er@h.com/", "https://us er@h.com/", "",
                 "URL inválida: parse \"https://us er@h.com/\": net/url: invalid userinfo"},
        NormCase{"ControlByte", "https://h.com/\x01", "https://h.com/\x01", "",
                 "URL inválida: parse \"https://h.com/\\x01\": net/url: invalid control character in URL"}),
    [](const auto& info) { return info.param.name; });

TEST(URLTestCanonical, CanonicalFormEscapesWhatTheWireCannotCarry) {
  ParsedURL p;
  ASSERT_EQ(parseURL("http://h.com/a b/%41?q=1 2#frag", p), "");
  EXPECT_EQ(p.path, "/a b/A");
  EXPECT_EQ(p.str(), "http://h.com/a%20b/A?q=1%202#frag");
  ASSERT_EQ(parseURL("https://h.com/ok/%41", p), "");
  EXPECT_EQ(p.str(), "https://h.com/ok/%41");  // a valid encoding is kept as written
}

// -------------------------------------------------------------- HTTP probe

TEST(URLTestHTTP, FollowsAShortRedirectChain) {
  HttpServer srv([](const HttpRequest& r) {
    int n = std::atoi(r.target.substr(3).c_str());
    if (n > 0) return HttpReply{302, "", {{"Location", "/r/" + std::to_string(n - 1)}}, "moved"};
    return HttpReply{200, "", {}, "fim"};
  });
  URLTestResult r;
  runHTTPProbe(srv.url("/r/3"), r);
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Reachable);
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.RedirectCount, 3);
  EXPECT_EQ(r.FinalURL, srv.url("/r/0"));
  EXPECT_EQ(r.DNSResolveMs, 0);  // IP literal: no lookup
  EXPECT_EQ(r.TLSHandshakeMs, 0);
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 4u);
  for (const auto& q : reqs) {
    EXPECT_EQ(q.method, "GET");
    EXPECT_EQ(q.header("User-Agent"), "ORVELTA-Corvane/2.5");
  }
}

// Redirects to the same host go over the connection already open, as a
// browser's would; a redirect to another host opens its own.
TEST(URLTestHTTP, SameHostRedirectsReuseTheConnection) {
  testing::KeepAliveHttpServer other([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nfim");
  });
  std::string elsewhere = "http://localhost:" + std::to_string(other.port()) + "/end";
  testing::KeepAliveHttpServer srv([&](const std::string& head) {
    std::string to = head.find("GET /a ") == 0 ? "/b" : head.find("GET /b ") == 0 ? "/c" : elsewhere;
    return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 5\r\n\r\nmoved";
  });
  URLTestResult r;
  runHTTPProbe(srv.url("/a"), r);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.RedirectCount, 3);
  EXPECT_EQ(r.FinalURL, elsewhere);
  EXPECT_EQ(srv.requests(), 3);
  EXPECT_EQ(srv.connections(), 1);
  EXPECT_EQ(other.connections(), 1);
  EXPECT_GE(r.DNSResolveMs, 0);  // the lookup of "localhost" for the last host
}

TEST(URLTestHTTP, EleventhRedirectIsTheFinalAnswer) {
  HttpServer srv([](const HttpRequest& r) {
    int n = std::atoi(r.target.substr(3).c_str());
    if (n > 0) return HttpReply{301, "", {{"Location", "/r/" + std::to_string(n - 1)}}, ""};
    return HttpReply{200, "", {}, "fim"};
  });
  URLTestResult r;
  runHTTPProbe(srv.url("/r/12"), r);
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Reachable);
  EXPECT_EQ(r.StatusCode, 301);
  EXPECT_EQ(r.RedirectCount, 11);
  EXPECT_EQ(r.FinalURL, srv.url("/r/2"));  // the 11th request
  EXPECT_EQ(srv.requests().size(), 11u);

  txtFormatter f;
  writeURLTestSection(f, r);
  EXPECT_NE(f.result().find(fieldLine("Redirecionamentos", "11  (" + srv.url("/r/2") + ")")), std::string::npos)
      << f.result();
}

TEST(URLTestHTTP, ServerErrorCountsAsReachable) {
  HttpServer srv([](const HttpRequest&) { return HttpReply{500, "", {}, "erro"}; });
  URLTestResult r;
  runHTTPProbe(srv.url("/"), r);
  EXPECT_TRUE(r.Reachable);
  EXPECT_EQ(r.StatusCode, 500);
  EXPECT_EQ(r.RedirectCount, 0);
  EXPECT_EQ(r.Error, "");
}

TEST(URLTestHTTP, SlowServerIsAFailureWithinTheLimit) {
  HttpReply slow{200, "", {}, "tarde"};
  slow.delayMs = 3000;
  HttpServer srv([slow](const HttpRequest&) { return slow; });
  URLTestResult r;
  runHTTPProbe(srv.url("/"), r, 500ms);
  EXPECT_FALSE(r.Reachable);
  EXPECT_EQ(r.StatusCode, 0);
  EXPECT_TRUE(startsWith(r.Error, "falha HTTP: Get \"" + srv.url("/") + "\": ")) << r.Error;
}

// A status line followed by a trickle is no answer: the site is not
// reachable, whatever code went by.
TEST(URLTestHTTP, HeadThatNeverCompletesIsAFailure) {
  testing::RawHttpServer srv({{"HTTP/1.1 200 OK\r\n", 0}, {"X", 1000}}, true);
  URLTestResult r;
  runHTTPProbe(srv.url("/"), r, 1500ms);
  EXPECT_FALSE(r.Reachable);
  EXPECT_EQ(r.StatusCode, 0);
  EXPECT_TRUE(startsWith(r.Error, "falha HTTP: Get \"" + srv.url("/") + "\": ")) << r.Error;
}

TEST(URLTestHTTP, UnreachablePortIsAFailure) {
  URLTestResult r;
  runHTTPProbe("http://127.0.0.1:" + std::to_string(closedPort()) + "/", r);
  EXPECT_FALSE(r.Reachable);
  EXPECT_TRUE(startsWith(r.Error, "falha HTTP: ")) << r.Error;
}

TEST(URLTestHTTP, SiteBodyIsCountedOnlyUpToOneMebibyte) {
  // The probe's request shape: discarded body with a cap stops reading
  // there without calling it a failure.
  HttpServer srv([](const HttpRequest&) { return HttpReply{200, "", {}, std::string(3 << 20, 'x')}; });
  http::Request req;
  req.url = srv.url("/");
  req.discardBody = true;
  req.maxBody = 1 << 20;
  auto resp = http::perform(req);
  EXPECT_TRUE(resp.ok()) << resp.error;
  EXPECT_EQ(resp.bodyBytes, 1 << 20);
  EXPECT_TRUE(resp.body.empty());
  URLTestResult r;
  runHTTPProbe(srv.url("/"), r);
  EXPECT_TRUE(r.Reachable);
  EXPECT_EQ(r.Error, "");
}

TEST(URLTestHTTP, PlainHTTPOnPort8080HasNoCertificateProbe) {
  std::unique_ptr<HttpServer> srv;
  try {
    srv = std::make_unique<HttpServer>([](const HttpRequest&) { return HttpReply{200, "", {}, "ok"}; }, nullptr,
                                       "127.0.0.1", 8080);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 8080 in use";
  }
  auto r = runURLTest("http://127.0.0.1:8080/x", false, fastOptions());
  EXPECT_TRUE(r.Reachable);
  EXPECT_EQ(r.Domain, "127.0.0.1");
  EXPECT_FALSE(r.SSLValid);
  EXPECT_EQ(r.OCSPStatus, "");
  txtFormatter f;
  writeURLTestSection(f, r);
  EXPECT_EQ(f.result().find("SSL/TLS"), std::string::npos);
}

TEST(URLTestHTTP, IPv6LiteralSite) {
  std::unique_ptr<HttpServer> srv;
  try {
    srv = std::make_unique<HttpServer>([](const HttpRequest&) { return HttpReply{204, "", {}, ""}; }, nullptr, "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  auto r = runURLTest(srv->url("/v6"), false, fastOptions());
  EXPECT_TRUE(r.Reachable) << r.Error;
  EXPECT_EQ(r.StatusCode, 204);
  EXPECT_EQ(r.Domain, "::1");
}

// ------------------------------------------------------- certificate probe

class URLTestTLS : public ::testing::Test {
 protected:
  TestCA ca;
  ScopedEnv trust{"SSL_CERT_FILE", ca.caFile()};
};

TEST_F(URLTestTLS, ExpiryDaysAndTheirReportSuffix) {
  struct Case {
    int days;
    const char* line;
  } cases[] = {{6, "6 dias  [CRÍTICO]"}, {7, "7 dias  [AVISO]"}, {30, "30 dias"}};
  for (const auto& c : cases) {
    KeyCert kc = ca.issue({"localhost"}, c.days, false, "", 3600);
    HttpServer srv([](const HttpRequest&) { return HttpReply{200, "", {}, "ok"}; }, &kc);
    URLTestResult r;
    r.Reachable = true;
    r.StatusCode = 200;
    r.PageSpeedScore = -1;
    runSSLProbe("localhost", r, srv.port());
    EXPECT_TRUE(r.SSLValid) << c.days;
    EXPECT_EQ(r.SSLExpireDays, c.days);
    EXPECT_EQ(r.SSLCommonName, "localhost");
    EXPECT_EQ(r.SSLIssuer, "Corvane Test Root");
    EXPECT_EQ(r.OCSPStatus, "skipped");
    txtFormatter f;
    writeURLTestSection(f, r);
    EXPECT_NE(f.result().find(fieldLine("Vence em", c.line)), std::string::npos) << f.result();
  }
}

TEST_F(URLTestTLS, DaysAreTruncatedNotRounded) {
  KeyCert kc = ca.issue({"localhost"}, 7, false, "", -3600);  // 6 days 23 h
  HttpServer srv([](const HttpRequest&) { return HttpReply{}; }, &kc);
  URLTestResult r;
  runSSLProbe("localhost", r, srv.port());
  EXPECT_TRUE(r.SSLValid);
  EXPECT_EQ(r.SSLExpireDays, 6);
}

TEST_F(URLTestTLS, ResponderAnswering503IsAResponderError) {
  HttpServer ocsp([](const HttpRequest&) { return HttpReply{503, "", {}, ""}; });
  KeyCert kc = ca.issue({"localhost"}, 90, false, ocsp.url("/ocsp"));
  HttpServer srv([](const HttpRequest&) { return HttpReply{}; }, &kc);
  URLTestResult r;
  runSSLProbe("localhost", r, srv.port());
  EXPECT_TRUE(r.SSLValid);
  EXPECT_EQ(r.OCSPResponder, ocsp.url("/ocsp"));
  EXPECT_EQ(r.OCSPStatus, "responder_error");
  auto reqs = ocsp.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "HEAD");
  EXPECT_EQ(reqs[0].header("User-Agent"), "ORVELTA-Corvane/2.7");
}

TEST_F(URLTestTLS, ResponderStates) {
  HttpServer ok([](const HttpRequest&) { return HttpReply{404, "", {}, ""}; });
  struct Case {
    std::string url;
    const char* want;
  } cases[] = {{ok.url("/"), "responder_ok"},
               {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", "unreachable"},
               {"ldap://127.0.0.1/x", "unreachable"},
               {"http://exem plo/", "error"}};
  for (const auto& c : cases) {
    URLTestResult r;
    probeOCSPLatency(c.url, r, 2s);
    EXPECT_EQ(r.OCSPStatus, c.want) << c.url;
  }
}

TEST_F(URLTestTLS, UntrustedOrWrongNameCertificateIsInvalid) {
  KeyCert self = ca.issue({"localhost"}, 90, true);
  KeyCert other = ca.issue({"outro.exemplo"}, 90);
  for (const KeyCert* kc : {&self, &other}) {
    HttpServer srv([](const HttpRequest&) { return HttpReply{}; }, kc);
    URLTestResult r;
    runSSLProbe("localhost", r, srv.port());
    EXPECT_FALSE(r.SSLValid);
    EXPECT_EQ(r.SSLExpireDays, 0);
    EXPECT_EQ(r.SSLCommonName, "");
    EXPECT_EQ(r.OCSPStatus, "");
  }
  URLTestResult r;
  runSSLProbe("localhost", r, closedPort());
  EXPECT_FALSE(r.SSLValid);
}

// The certificate probed is the one the site serves: on the URL's own port
// when it names one (https://host:8443/), on the default port otherwise.
TEST_F(URLTestTLS, CertificateProbeUsesTheURLsPort) {
  KeyCert site = ca.issue({"localhost"}, 90, false, "", -3600);
  KeyCert onDefault = ca.issue({"localhost", "127.0.0.1"}, 45, false, "", -3600);
  HttpServer siteSrv([](const HttpRequest&) { return HttpReply{200, "", {}, "ok"}; }, &site);
  HttpServer certSrv([](const HttpRequest&) { return HttpReply{}; }, &onDefault);
  URLTestOptions o = fastOptions();
  o.sslPort = certSrv.port();
  auto r = runURLTest("https://localhost:" + std::to_string(siteSrv.port()) + "/", false, o);
  EXPECT_TRUE(r.Reachable) << r.Error;
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_GE(r.TLSHandshakeMs, 0);
  EXPECT_TRUE(r.SSLValid);
  EXPECT_EQ(r.SSLExpireDays, 89);  // the site's own certificate
  EXPECT_EQ(siteSrv.requests().size(), 1u);
  EXPECT_TRUE(certSrv.requests().empty());

  // No port in the URL: the default port is probed.
  URLTestResult d;
  runSSLProbe("localhost", d, o.sslPort);
  EXPECT_EQ(d.SSLExpireDays, 44);
}

// ---------------------------------------------------------------- PageSpeed

TEST(URLTestPageSpeed, RequestURLEscapesTheSiteAndTheKey) {
  EXPECT_EQ(pageSpeedRequestURL("https://api.test", "https://a.com/x?y=1&z=a b", ""),
            "https://api.test/pagespeedonline/v5/runPagespeed?url=https%3A%2F%2Fa.com%2Fx%3Fy%3D1%26z%3Da+b"
            "&strategy=desktop&category=performance");
  EXPECT_EQ(pageSpeedRequestURL("https://api.test", "https://a.com", "k+y/="),
            "https://api.test/pagespeedonline/v5/runPagespeed?url=https%3A%2F%2Fa.com"
            "&strategy=desktop&category=performance&key=k%2By%2F%3D");
}

const char* kPSIGood = R"({"lighthouseResult":{"categories":{"performance":{"score":0.899}},
  "audits":{"largest-contentful-paint":{"numericValue":2500},"first-contentful-paint":{"numericValue":1800.5},
  "cumulative-layout-shift":{"numericValue":0.25},"total-blocking-time":{"numericValue":612.4},
  "other":{"numericValue":null,"title":"x"}}}})";

struct PSICase {
  const char* name;
  std::string body;
  bool ok;
  int score = 0;
  double lcp = 0, fcp = 0, cls = 0, tbt = 0;
};

class URLTestPageSpeedParse : public ::testing::TestWithParam<PSICase> {};

TEST_P(URLTestPageSpeedParse, ReadsOnlyWellTypedAnswers) {
  const auto& c = GetParam();
  URLTestResult r;
  r.PageSpeedScore = -1;
  r.PageSpeedSource = "skipped";
  std::string err = parsePageSpeed(c.body, r);
  if (!c.ok) {
    EXPECT_NE(err, "");
    EXPECT_EQ(r.PageSpeedScore, -1);
    EXPECT_EQ(r.PageSpeedSource, "skipped");
    EXPECT_EQ(r.LCP, 0);
    return;
  }
  EXPECT_EQ(err, "");
  EXPECT_EQ(r.PageSpeedSource, "lab");
  EXPECT_EQ(r.PageSpeedScore, c.score);
  EXPECT_DOUBLE_EQ(r.LCP, c.lcp);
  EXPECT_DOUBLE_EQ(r.FCP, c.fcp);
  EXPECT_DOUBLE_EQ(r.CLS, c.cls);
  EXPECT_DOUBLE_EQ(r.TBT, c.tbt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, URLTestPageSpeedParse,
    ::testing::Values(
        PSICase{"Full", kPSIGood, true, 89, 2.5, 1.8005, 0.25, 612.4},
        PSICase{"NoScoreNoAudits", R"({"lighthouseResult":{}})", true, 0, 0, 0, 0, 0},
        PSICase{"NullMembers", R"({"lighthouseResult":null,"x":[1,2]})", true, 0, 0, 0, 0, 0},
        PSICase{"PerfectScore", R"({"lighthouseResult":{"categories":{"performance":{"score":1}}}})", true, 100, 0,
                0, 0, 0},
        PSICase{"ScoreAsString", R"({"lighthouseResult":{"categories":{"performance":{"score":"0.9"}}}})", false},
        PSICase{"AuditsAsArray", R"({"lighthouseResult":{"audits":[1]}})", false},
        PSICase{"AuditNotObject", R"({"lighthouseResult":{"audits":{"x":3}}})", false},
        PSICase{"NumericValueString",
                R"({"lighthouseResult":{"audits":{"total-blocking-time":{"numericValue":"9"}}}})", false},
        PSICase{"CategoriesString", R"({"lighthouseResult":{"categories":"x"}})", false},
        PSICase{"HugeNumber", R"({"lighthouseResult":{"audits":{"total-blocking-time":{"numericValue":1e400}}}})",
                false, 0, 0, 0, 0, 0},
        // A failed Lighthouse run is no "0/100" measurement.
        PSICase{"RuntimeError",
                R"({"lighthouseResult":{"runtimeError":{"code":"FAILED_DOCUMENT_REQUEST","message":"x"},)"
                R"("categories":{"performance":{"score":null}},"audits":{"first-contentful-paint":{}}}})",
                false},
        PSICase{"NullScore", R"({"lighthouseResult":{"categories":{"performance":{"score":null}}}})", false},
        PSICase{"TopLevelArray", "[]", false, 0, 0, 0, 0, 0}, PSICase{"NotJSON", "<html>", false, 0, 0, 0, 0, 0},
        PSICase{"Truncated", R"({"lighthouseResult":{"categ)", false, 0, 0, 0, 0, 0}, PSICase{"Empty", "", false, 0, 0, 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(URLTestPageSpeed, AgainstALocalAPI) {
  std::string body = kPSIGood;
  HttpServer api([&](const HttpRequest& r) {
    if (r.target.find("url=https%3A%2F%2Fwww.exemplo.com.br%2F") == std::string::npos) return HttpReply{400, "", {}, ""};
    return HttpReply{200, "", {{"Content-Type", "application/json"}}, body};
  });
  std::string base = api.url("");
  {
    ScopedEnv key("GOOGLE_PSI_API_KEY", "chave secreta");
    URLTestResult r;
    runPageSpeed("https://www.exemplo.com.br/", r, base, 5s);
    EXPECT_EQ(r.PageSpeedSource, "lab");
    EXPECT_EQ(r.PageSpeedScore, 89);
  }
  {
    ScopedEnv key("GOOGLE_PSI_API_KEY", "");
    URLTestResult r;
    runPageSpeed("https://www.exemplo.com.br/", r, base, 5s);
    EXPECT_EQ(r.PageSpeedSource, "lab");
  }
  auto reqs = api.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_TRUE(endsWith(reqs[0].target, "&strategy=desktop&category=performance&key=chave+secreta"));
  EXPECT_TRUE(endsWith(reqs[1].target, "&strategy=desktop&category=performance"));
  EXPECT_TRUE(startsWith(reqs[1].target, "/pagespeedonline/v5/runPagespeed?url="));
  EXPECT_EQ(reqs[1].header("User-Agent"), "ORVELTA-Corvane/2.5");
}

TEST(URLTestPageSpeed, FailuresAreErrors) {
  // A valid answer padded past 8 MiB is cut there and no longer decodes.
  std::string huge = std::string(9 << 20, ' ') + kPSIGood;
  struct Case {
    const char* name;
    HttpReply reply;
  } cases[] = {{"Status500", HttpReply{500, "", {}, kPSIGood}},
               {"Status429", HttpReply{429, "", {}, ""}},
               {"OverCap", HttpReply{200, "", {}, huge}},
               {"WrongTypes", HttpReply{200, "", {}, R"({"lighthouseResult":{"audits":"x"}})"}}};
  for (const auto& c : cases) {
    HttpServer api([&](const HttpRequest&) { return c.reply; });
    URLTestResult r;
    r.PageSpeedScore = -1;
    runPageSpeed("https://a.com", r, api.url(""), 5s);
    EXPECT_EQ(r.PageSpeedSource, "error") << c.name;
    EXPECT_EQ(r.PageSpeedScore, -1) << c.name;
  }
  URLTestResult r;
  runPageSpeed("https://a.com", r, "http://127.0.0.1:" + std::to_string(closedPort()), 2s);
  EXPECT_EQ(r.PageSpeedSource, "error");
}

TEST(URLTestPageSpeed, WholeRunWithAndWithoutPageSpeed) {
  HttpServer site([](const HttpRequest&) { return HttpReply{200, "", {}, "ok"}; });
  HttpServer api([](const HttpRequest&) { return HttpReply{200, "", {}, kPSIGood}; });
  URLTestOptions o = fastOptions();
  o.pageSpeedBase = api.url("");
  auto without = runURLTest(site.url("/"), false, o);
  EXPECT_EQ(without.PageSpeedScore, -1);
  EXPECT_EQ(without.PageSpeedSource, "skipped");
  EXPECT_TRUE(api.requests().empty());
  auto with = runURLTest(site.url("/"), true, o);
  EXPECT_EQ(with.PageSpeedScore, 89);
  EXPECT_EQ(with.PageSpeedSource, "lab");
  // Everything still runs after a failed HTTP probe.
  auto failed = runURLTest("http://127.0.0.1:" + std::to_string(closedPort()) + "/", true, o);
  EXPECT_FALSE(failed.Reachable);
  EXPECT_EQ(failed.PageSpeedSource, "lab");
}

}  // namespace
}  // namespace corvane
