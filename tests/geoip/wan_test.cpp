#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "geoip/bin_writer.h"
#include "geoip/geoip.h"
#include "geoip/https_env.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

TEST(GeoWANParse, IPWhois) {
  struct Case {
    const char* name;
    const char* body;
    const char* err;  // prefix; "" = success
    ExternalGeoResult want;
  };
  const Case cases[] = {
      {"full",
       R"({"success":true,"country":"Brazil","country_code":"BR","region":"Sao Paulo","city":"Campinas",)"
       R"("connection":{"isp":"Claro","asn":28573,"org":"Claro NXT"},"extra":[1,2]})",
       "",
       {"Brazil", "BR", "Sao Paulo", "Campinas", "Claro", "AS28573"}},
      {"org when isp empty", R"({"success":true,"connection":{"isp":"","asn":0,"org":"Org X"}})", "",
       {"", "", "", "", "Org X", ""}},
      {"no connection", R"({"success":true,"country":"Chile"})", "", {"Chile", "", "", "", "", ""}},
      {"negative", R"({"success":false,"message":"reserved range"})", "ipwhois: resposta negativa", {}},
      {"success missing", R"({"country":"Brazil"})", "ipwhois: resposta negativa", {}},
      {"asn as text", R"({"success":true,"connection":{"asn":"AS1"}})", "json: cannot unmarshal string", {}},
      {"success as text", R"({"success":"true"})", "json: cannot unmarshal string", {}},
      {"connection not object", R"({"success":true,"connection":"x"})", "json: cannot unmarshal string", {}},
      {"not JSON", "<html>", "invalid character '<'", {}},
      {"empty", "", "EOF", {}},
  };
  for (const auto& c : cases) {
    ExternalGeoResult got;
    std::string err = geoip::parseIPWhois(c.body, got);
    if (*c.err) {
      EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.name << ": " << err;
      continue;
    }
    ASSERT_EQ(err, "") << c.name;
    EXPECT_EQ(got.Country, c.want.Country) << c.name;
    EXPECT_EQ(got.CountryCode, c.want.CountryCode) << c.name;
    EXPECT_EQ(got.Region, c.want.Region) << c.name;
    EXPECT_EQ(got.City, c.want.City) << c.name;
    EXPECT_EQ(got.ISP, c.want.ISP) << c.name;
    EXPECT_EQ(got.ASN, c.want.ASN) << c.name;
  }
}

TEST(GeoWANParse, IPApiCoAndIPApiCom) {
  struct Case {
    const char* name;
    bool com;  // ip-api (true) or ipapi (false)
    const char* body;
    const char* err;
    const char* isp;
    const char* asn;
  };
  const Case cases[] = {
      {"ipapi org split", false, R"({"country_name":"Brazil","country_code":"BR","org":"AS28573 Claro S.A.","asn":""})",
       "", "Claro S.A.", "AS28573"},
      {"ipapi asn given", false, R"({"org":"AS1 Foo","asn":"AS99"})", "", "AS1 Foo", "AS99"},
      {"ipapi org without space", false, R"({"org":"AS28573"})", "", "AS28573", ""},
      {"ipapi org not AS", false, R"({"org":"Claro S.A."})", "", "Claro S.A.", ""},
      {"ipapi org lower as", false, R"({"org":"as1 x"})", "", "as1 x", ""},
      {"ipapi error", false, R"({"error":true,"reason":"RateLimited"})", "ipapi.co: erro na resposta", "", ""},
      {"ipapi asn number", false, R"({"asn":28573})", "json: cannot unmarshal number", "", ""},
      {"ip-api as cut", true, R"({"status":"success","country":"Brazil","countryCode":"BR","regionName":"SP",)"
       R"("city":"Osasco","isp":"Vivo","org":"Telefonica","as":"AS18881 TELEFONICA BRASIL"})",
       "", "Vivo", "AS18881"},
      {"ip-api as whole", true, R"({"status":"success","isp":"","org":"Org","as":"AS18881"})", "", "Org", "AS18881"},
      {"ip-api fail", true, R"({"status":"fail","message":"private range"})", "ip-api.com: status=fail", "", ""},
      {"ip-api status missing", true, R"({"isp":"x"})", "ip-api.com: status=", "", ""},
      {"ip-api status number", true, R"({"status":1})", "json: cannot unmarshal number", "", ""},
      {"ip-api cut short", true, R"({"status":"succ)", "unexpected EOF", "", ""},
      {"ipapi org name beginning with AS", false, R"({"org":"ASCENTY Data Centers"})", "", "ASCENTY Data Centers", ""},
      {"ipapi org AS without digits", false, R"({"org":"AS Telecom"})", "", "AS Telecom", ""},
      {"ipapi org AS digits then letters", false, R"({"org":"AS12x Foo"})", "", "AS12x Foo", ""},
  };
  for (const auto& c : cases) {
    ExternalGeoResult got;
    std::string err = c.com ? geoip::parseIPApiCom(c.body, "ip-api.com", got)
                            : geoip::parseIPApiCo(c.body, "ipapi.co", got);
    if (*c.err) {
      EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.name << ": " << err;
      continue;
    }
    ASSERT_EQ(err, "") << c.name;
    EXPECT_EQ(got.ISP, c.isp) << c.name;
    EXPECT_EQ(got.ASN, c.asn) << c.name;
  }
  ExternalGeoResult com;
  ASSERT_EQ(geoip::parseIPApiCom(cases[7].body, "ip-api.com", com), "");
  EXPECT_EQ(com.Country, "Brazil");
  EXPECT_EQ(com.CountryCode, "BR");
  EXPECT_EQ(com.Region, "SP");
  EXPECT_EQ(com.City, "Osasco");
}

// Three geolocation services and an address service on loopback.
class GeoWANNet : public ::testing::Test {
 protected:
  HttpReply whois{200, "", {}, R"({"success":true,"country":"Brazil","country_code":"BR","region":"Sao Paulo",)"
                                R"("city":"Campinas","connection":{"isp":"Claro","asn":28573,"org":"Claro"}})"};
  HttpReply ipapi{200, "", {}, R"({"country_name":"Brazil","country_code":"BR","org":"AS18881 Vivo"})"};
  HttpReply ipapiCom{200, "", {}, R"({"status":"success","country":"Brazil","isp":"TIM","as":"AS26615 TIM"})"};
  HttpReply address{200, "", {}, "177.1.2.3\n"};

  // Each server answers with its own copy of the reply as it stands now: a
  // case sets the replies of the next one while a worker of the previous
  // servers (a loser of the race, still in its delay) may yet be answering.
  void start() {
    whoisSrv = std::make_unique<HttpServer>([r = whois](const HttpRequest&) { return r; }, env.tls());
    ipapiSrv = std::make_unique<HttpServer>([r = ipapi](const HttpRequest&) { return r; }, env.tls());
    comSrv = std::make_unique<HttpServer>([r = ipapiCom](const HttpRequest&) { return r; });  // plain HTTP
    addrSrv = std::make_unique<HttpServer>([r = address](const HttpRequest&) { return r; }, env.tls());
    s.publicIPURLs = {testing::closedURL(), addrSrv->url("/")};
    s.ipwhoisBase = whoisSrv->url("");
    s.ipapiBase = ipapiSrv->url("");
    s.ipapiComBase = comSrv->url("");
    s.ipapiName = "ipapi.co";
    s.ipapiComName = "ip-api.com";
  }

  testing::HttpsEnv env;
  std::unique_ptr<HttpServer> whoisSrv, ipapiSrv, comSrv, addrSrv;
  geoip::WANServices s;
};

TEST_F(GeoWANNet, PublicAddressTriesServicesInOrder) {
  address.body = " \t2804:14c:1::1\r\n";  // a second service may well answer over IPv6
  start();
  HttpServer empty([](const HttpRequest&) { return HttpReply{200, "", {}, "  \n"}; }, env.tls());
  std::string err;
  s.publicIPURLs = {testing::closedURL(), empty.url("/"), addrSrv->url("/")};
  EXPECT_EQ(geoip::GetPublicIP({}, s, &err), "2804:14c:1::1");
  EXPECT_EQ(err, "");
  EXPECT_EQ(geoip::fetchPublicIP({}, empty.url("/"), std::chrono::seconds(5), &err), "");
  EXPECT_EQ(err, "resposta vazia");
  // The address services get the client's default headers: no User-Agent of ours.
  auto reqs = addrSrv->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/");
  EXPECT_EQ(reqs[0].header("User-Agent"), "");

  s.publicIPURLs = {testing::closedURL(), empty.url("/")};
  EXPECT_EQ(geoip::GetPublicIP({}, s, &err), "");
  EXPECT_EQ(err, "sem conexão com a internet");
  // A gigantic answer is refused rather than held in memory.
  HttpServer huge([](const HttpRequest&) { return HttpReply{200, "", {}, std::string(geoip::kSmallBodyCap + 10, '1')}; },
                  env.tls());
  EXPECT_EQ(geoip::fetchPublicIP({}, huge.url("/"), std::chrono::seconds(5), &err), "");
  EXPECT_NE(err, "");
}

// A service that accepts and says nothing does not hold up the next one:
// it is asked once the first has been quiet for the stagger, and within a
// limit the silent one would have spent alone. A service that answers
// within the stagger is the only one asked.
TEST_F(GeoWANNet, QuietAddressServiceDoesNotHoldUpTheNext) {
  address.body = "177.1.2.3\n";
  start();
  testing::SilentServer silent;
  s.publicIPURLs = {silent.url("/"), addrSrv->url("/")};
  s.publicIPStagger = std::chrono::milliseconds(200);
  std::string err;
  EXPECT_EQ(geoip::GetPublicIP(Context{}.withLimit(std::chrono::seconds(2)), s, &err), "177.1.2.3");
  EXPECT_EQ(err, "");

  HttpServer other([](const HttpRequest&) { return HttpReply{200, "", {}, "198.51.100.9"}; }, env.tls());
  s.publicIPURLs = {addrSrv->url("/"), other.url("/")};
  s.publicIPStagger = std::chrono::seconds(5);
  EXPECT_EQ(geoip::GetPublicIP({}, s, &err), "177.1.2.3");
  EXPECT_TRUE(other.requests().empty());
}

// Only a successful answer that is an address counts; an error page or a
// portal's HTML sends the search on to the next service.
TEST_F(GeoWANNet, PublicAddressNeedsASuccessfulAddressAnswer) {
  address.body = "177.1.2.3\n";
  start();
  struct Case {
    const char* name;
    HttpReply reply;
  } cases[] = {
      {"503 page", HttpReply{503, "", {}, "Service Unavailable"}},
      {"404 with an address-like body", HttpReply{404, "", {}, "10.0.0.1"}},
      {"portal login page", HttpReply{200, "", {{"Content-Type", "text/html"}}, "<html>login</html>"}},
      {"plain text that is no address", HttpReply{200, "", {}, "rate limited"}},
  };
  for (const auto& c : cases) {
    HttpServer bad([&](const HttpRequest&) { return c.reply; }, env.tls());
    std::string err;
    EXPECT_EQ(geoip::fetchPublicIP({}, bad.url("/"), std::chrono::seconds(5), &err), "") << c.name;
    EXPECT_NE(err, "") << c.name;
    s.publicIPURLs = {bad.url("/"), addrSrv->url("/")};
    EXPECT_EQ(geoip::GetPublicIP({}, s, &err), "177.1.2.3") << c.name;
    EXPECT_EQ(err, "") << c.name;
  }
}

TEST_F(GeoWANNet, FirstAnswerWithAnISPWins) {
  struct Case {
    const char* name;
    HttpReply whois, ipapi, com;
    const char* isp;  // "" = no winner
    const char* errPrefix;
  };
  HttpReply emptyISP{200, "", {}, R"({"success":true,"connection":{"isp":"","org":""}})"};
  HttpReply late = ipapi;
  late.delayMs = 150;
  HttpReply later = ipapiCom;
  later.delayMs = 400;
  HttpReply failing{200, "", {}, R"({"status":"fail"})"};
  HttpReply negative{429, "", {}, R"({"success":false})"};
  HttpReply ipapiError{429, "", {}, R"({"error":true})"};
  const Case cases[] = {
      {"empty ISP skipped, later org wins", emptyISP, late, later, "Vivo", ""},
      {"status not examined: JSON of a 404 decoded", {404, "", {}, whois.body}, late, later, "Claro", ""},
      {"all fail", negative, ipapiError, failing, "", "APIs de geolocalização indisponíveis: "},
      {"no JSON anywhere", {200, "", {}, "oops"}, {503, "", {}, ""}, {200, "", {}, "[1"}, "",
       "APIs de geolocalização indisponíveis: "},
  };
  for (const auto& c : cases) {
    whois = c.whois;
    ipapi = c.ipapi;
    ipapiCom = c.com;
    start();
    std::string err;
    ExternalGeoResult r = geoip::LookupIPExternal({}, "177.1.2.3", s, &err);
    EXPECT_EQ(r.ISP, c.isp) << c.name;
    if (*c.errPrefix) EXPECT_EQ(err.rfind(c.errPrefix, 0), 0u) << c.name << ": " << err;
    else EXPECT_EQ(err, "") << c.name;
  }
}

TEST_F(GeoWANNet, RequestsCarryTheirPathsAndUserAgent) {
  start();
  for (auto* fetch : {geoip::fetchIPWhois, geoip::fetchIPApiCo, geoip::fetchIPApiCom}) {
    std::string err;
    fetch({}, "177.1.2.3", s, &err);
    EXPECT_EQ(err, "");
  }
  struct Want {
    HttpServer* srv;
    const char* target;
  };
  for (const auto& w : {Want{whoisSrv.get(), "/json/177.1.2.3"}, Want{ipapiSrv.get(), "/177.1.2.3/json/"},
                        Want{comSrv.get(), "/json/177.1.2.3?fields=status,country,countryCode,regionName,city,isp,org,as,query"}}) {
    auto reqs = w.srv->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, w.target);
    EXPECT_EQ(reqs[0].header("User-Agent"), "ORVELTA-Corvane/2.4");
  }
  // An address text from outside cannot steer the request elsewhere.
  std::string err;
  geoip::fetchIPWhois({}, "1.2.3.4/../admin?x=1#f", s, &err);
  EXPECT_EQ(whoisSrv->requests().back().target, "/json/1.2.3.4%2F..%2Fadmin%3Fx%3D1%23f");
  EXPECT_EQ(geoip::pathSegment("2804:14c::1"), "2804:14c::1");
}

TEST_F(GeoWANNet, SilentServicesEndAtTheOverallLimit) {
  start();
  testing::SilentServer silent;
  s.ipwhoisBase = silent.url("");
  s.ipapiBase = silent.url("");
  s.ipapiComBase = silent.url("", "http");
  s.geoOverall = std::chrono::milliseconds(300);
  std::string err;
  geoip::LookupIPExternal({}, "177.1.2.3", s, &err);
  EXPECT_EQ(err, "timeout nas APIs de geolocalização");

  // A winner is returned while the others still hang; they are aborted.
  s.ipapiBase = ipapiSrv->url("");
  s.geoOverall = std::chrono::seconds(30);
  ExternalGeoResult r = geoip::LookupIPExternal({}, "177.1.2.3", s, &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(r.ISP, "Vivo");
  EXPECT_EQ(r.ASN, "AS18881");

  // A caller that gives up ends the race as a time-out.
  s.ipapiBase = silent.url("");
  std::stop_source caller;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    caller.request_stop();
  });
  Context ctx;
  ctx.stop = caller.get_token();
  geoip::LookupIPExternal(ctx, "177.1.2.3", s, &err);
  canceller.join();
  EXPECT_EQ(err, "timeout nas APIs de geolocalização");
}

TEST_F(GeoWANNet, CollectorFillsTheRecordOrFallsBack) {
  namespace fs = std::filesystem;
  std::string db = (fs::temp_directory_path() / ("wan-db-" + std::to_string(::getpid()) + ".BIN")).string();
  std::ofstream(db, std::ios::binary) << testing::buildBin(testing::sampleLayout());
  HttpReply bad{200, "", {}, "nope"};
  struct Case {
    const char* name;
    bool geoFails;
    std::string dbPath;
    bool noAddress;
    WANInfo want;
  };
  WANInfo ext{"177.1.2.3", "BR", "Brazil", "Sao Paulo", "Campinas", "Claro", "AS28573", true, ""};
  WANInfo local{"177.1.2.3", "BR", "Brazil", "Sao Paulo", "Sao Paulo", "", "", true, ""};
  WANInfo noGeo{"177.1.2.3", "", "", "", "", "", "", false, "geolocalização indisponível"};
  WANInfo noAddr{"", "", "", "", "", "", "", false, "sem conexão com a internet"};
  const Case cases[] = {
      {"external answer", false, db, false, ext},
      {"local database", true, db, false, local},
      {"no database file", true, db + ".missing", false, noGeo},
      {"no database path", true, "", false, noGeo},
      {"unreadable database", true, "/etc/hostname", false, noGeo},
      {"no address", false, db, true, noAddr},
  };
  for (const auto& c : cases) {
    whois = c.geoFails ? bad : HttpReply{200, "", {}, R"({"success":true,"country":"Brazil","country_code":"BR",)"
                                                       R"("region":"Sao Paulo","city":"Campinas",)"
                                                       R"("connection":{"isp":"Claro","asn":28573}})"};
    if (c.geoFails) ipapi = ipapiCom = bad;
    else ipapi.delayMs = ipapiCom.delayMs = 300;  // ipwhois answers first
    start();
    if (c.noAddress) s.publicIPURLs = {testing::closedURL()};
    WANInfo w = geoip::getWANInfo(c.dbPath, s);
    EXPECT_EQ(toJSON(w, 0), toJSON(c.want, 0)) << c.name;
  }
  fs::remove(db);
}

TEST(GeoWANSection, Lines) {
  auto render = [](const std::optional<WANInfo>& w) {
    txtFormatter f;
    writeWANSection(f, w);
    return f.result();
  };
  const std::string head = "\n" + std::string(70, '=') + "\n  CONEXAO DE SAIDA\n" + std::string(70, '=') + "\n";
  struct Case {
    const char* name;
    std::optional<WANInfo> w;
    std::string body;
  };
  WANInfo full{"177.1.2.3", "BR", "Brazil", "Sao Paulo", "Campinas", "Claro", "AS28573", true, ""};
  WANInfo sameCity{"177.1.2.3", "", "Brasil", "Curitiba", "Curitiba", "", " ", true, ""};
  const Case cases[] = {
      {"absent", std::nullopt, "  Informações WAN não coletadas.\n"},
      {"no address", WANInfo{"", "", "", "", "", "", "", false, "sem conexão com a internet"},
       "  Erro: sem conexão com a internet\n"},
      {"no geolocation", WANInfo{"177.1.2.3", "", "", "", "", "", "", false, "geolocalização indisponível"},
       "  IP Público:          177.1.2.3\n  Geolocalização: não disponível (geolocalização indisponível)\n"},
      {"full", full,
       "  IP Público:          177.1.2.3\n  País:                Brazil (BR)\n  Cidade:              Campinas, Sao Paulo\n"
       "  ISP:                 Claro\n  ASN:                 AS28573\n"},
      {"region equals city, blanks", sameCity,
       "  IP Público:          177.1.2.3\n  País:                Brasil\n  Cidade:              Curitiba\n"
       "  ISP:                 -\n  ASN:                 -\n"},
      {"empty geo fields", WANInfo{"177.1.2.3", "", "", "", "", "", "", true, ""},
       "  IP Público:          177.1.2.3\n  País:                -\n  Cidade:              -\n"
       "  ISP:                 -\n  ASN:                 -\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.w), head + c.body) << c.name;
}

}  // namespace
}  // namespace corvane
