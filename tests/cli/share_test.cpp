#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/delivery.h"
#include "cli/delivery_fixture.h"
#include "cli/report_run.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;

std::string hex(const unsigned char* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

std::string sha256Hex(const std::string& s) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), md);
  return hex(md, sizeof md);
}

// Independent of the code under test: OpenSSL's one-shot HMAC straight.
std::string hmacHex(const std::string& key, const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), md, &len);
  return hex(md, len);
}

struct Case {
  const char* in;
  const char* want;
};

TEST(ShareRedact, Email) {
  const Case cases[] = {
      {"a@example.com.br", "***@***.com.br"},
      {"maria@empresa.com", "m***@***.com"},
      {"  maria@empresa.com \n", "m***@***.com"},
      {"semarroba", "***"},
      {"", ""},
      {" \t\n", ""},
      {"@empresa.com", "***"},
      {"maria@", "***"},
      // Several at-signs: the local part ends at the first one.
      {"a@b@c.com", "***@***.com"},
      {"jo@x@y.empresa.com", "j***@***.empresa.com"},
      {"\"quoted\"@x.com", "\"***@***.com"},
      {"<script>@evil.com", "<***@***.com"},
      // '.' does not cross a line break, '[^@]' does.
      {"ana\nbia@x.com", "a***@***.com"},
      {"ana@x\ny.com", "***"},
      // The cut counts bytes: only the first byte of a multi-byte letter.
      {"\xc3\xa7" "ao@x.com", "\xc3***@***.com"},
      {"ma@corp", "m***@***.corp"},
      // Bytes that are not UTF-8 are characters like any other.
      {"\xff\xfe@x\x80.com", "\xff***@***.com"},
      {"\xff@x.com", "***@***.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactEmail(c.in), c.want) << "in: " << c.in;
}

TEST(ShareRedact, Domain) {
  const Case cases[] = {
      {"", ""},      {"  ", ""},
      {"corp", "***.corp"},
      {"corp.local", "***.local"},
      {"ad.corp.local", "***.corp.local"},
      {" a.b.c.d.example.com ", "***.example.com"},
      {"trailing.", "***."},
  };
  for (const auto& c : cases) EXPECT_EQ(redactDomain(c.in), c.want) << "in: " << c.in;
}

TEST(ShareRedact, IPv4) {
  const Case cases[] = {
      {"189.45.12.34", "189.45.X.X"},
      {" 10.0.0.1\n", "10.0.X.X"},
      {"999.1.1.1", "999.1.X.X"},
      {"2001:db8::1", "2001:db8::1"},
      {"  router.local ", "router.local"},
      {"1.2.3.4.5", "1.2.3.4.5"},
      {"1.2.3.1234", "1.2.3.1234"},
      {"1.2.3", "1.2.3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redactIPv4(c.in), c.want) << "in: " << c.in;
}

TEST(ShareRedact, MAC) {
  const Case cases[] = {
      {"AA-BB-CC-DD-EE-FF", "AA:BB:XX:XX:XX:XX"},
      {"aa:bb:cc:dd:ee:ff", "aa:bb:XX:XX:XX:XX"},
      {"aa-bb:cc-dd:ee-ff", "aa:bb:XX:XX:XX:XX"},
      {" 0a:1B:2c:3D:4e:5F\n", "0a:1B:XX:XX:XX:XX"},
      {"  not a mac  ", "not a mac"},
      {"AA:BB:CC:DD:EE", "AA:BB:CC:DD:EE"},
      {"AA:BB:CC:DD:EE:FF:00", "AA:BB:CC:DD:EE:FF:00"},
      {"AABBCCDDEEFF", "AABBCCDDEEFF"},
      {"GG:BB:CC:DD:EE:FF", "GG:BB:CC:DD:EE:FF"},
      {"AA.BB.CC.DD.EE.FF", "AA.BB.CC.DD.EE.FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactMAC(c.in), c.want) << "in: " << c.in;
}

DiagData sampleRecord() {
  DiagData d;
  d.Nome = "Ana \"Chefe\" <script>alert(1)</script>\nSilva";
  d.Email = "maria@empresa.com.br";
  d.Descricao = std::string(1 << 20, 'x') + "<script>";
  d.Version = "4.0.0";
  SysInfo sys;
  sys.Hostname = "ws-ana";
  sys.Username = "ana";
  sys.Domain = "ad.corp.local";
  d.Sys = sys;
  SecurityInfo sec;
  sec.SerialNumber = "SN-42";
  d.Sec = sec;
  WANInfo wan;
  wan.PublicIP = "189.45.12.34";
  wan.City = "São Paulo";
  wan.ISP = "Vivo";
  d.WAN = wan;
  NetInfo net;
  net.DefaultGateway = "192.168.0.1";
  net.PrimaryAdapter = "wlp2s0";
  Adapter a;
  a.Name = "wlp2s0";
  a.MACAddress = "aa:bb:cc:dd:ee:ff";
  a.IPAddresses = {"192.168.0.10/24"};
  net.Adapters = {a};
  net.DNSServers = {"192.168.0.1"};
  d.Net = net;
  WiFiScan w;
  w.CurrentSSID = "Casa";
  w.CurrentBSSID = "AA-BB-CC-DD-EE-FF";
  WiFiAP ap12, ap13, apMulti12, apMulti13;
  ap12.SSID = "123456789012";
  ap12.BSSID = "11:22:33:44:55:66";
  ap13.SSID = "1234567890123";
  ap13.BSSID = "11-22-33-44-55-77";
  apMulti12.SSID = "ÁÉÍÓÚáéíóúçã";  // 12 code points, 24 bytes
  apMulti12.BSSID = "não é mac";
  apMulti13.SSID = "ÁÉÍÓÚáéíóúçãõ";  // 13 code points
  apMulti13.BSSID = "aa:bb:cc:dd:ee:01";
  w.APs = {ap12, ap13, apMulti12, apMulti13};
  d.WiFiScan = w;
  d.GeneratedAt = Time(std::chrono::seconds(1767225600));
  return d;
}

TEST(ShareLink, AnonymisedPayloadLeavesTheRunsRecordUntouched) {
  DiagData d = sampleRecord();
  const std::string before = toJSON(d, 2);

  ShareLinkResult r = PrepareShareLink(d, true);
  ASSERT_EQ(r.Error, "");
  EXPECT_TRUE(r.Anonymized);
  EXPECT_EQ(toJSON(d, 2), before);  // the run's record, nested ones included

  // The payload is the encoder's indented form with no final newline.
  ASSERT_FALSE(r.JSON.empty());
  EXPECT_EQ(r.JSON.back(), '}');
  EXPECT_EQ(r.JSON.find("<"), std::string::npos);
  EXPECT_NE(r.JSON.find("\\u003cadaptador\\u003e"), std::string::npos);

  auto j = nlohmann::json::parse(r.JSON);
  EXPECT_EQ(j["Nome"], "Cliente");
  EXPECT_EQ(j["Email"], "m***@***.com.br");
  EXPECT_EQ(j["Descricao"], std::string(97, 'x') + "...");
  EXPECT_EQ(j["Sys"]["Hostname"], "hostname");
  EXPECT_EQ(j["Sys"]["Username"], "usuario");
  EXPECT_EQ(j["Sys"]["Domain"], "***.corp.local");
  EXPECT_EQ(j["WAN"]["PublicIP"], "189.45.X.X");
  EXPECT_EQ(j["WAN"]["City"], "<cidade>");
  EXPECT_EQ(j["WAN"]["ISP"], "Vivo");
  EXPECT_EQ(j["Net"]["PrimaryAdapter"], "<adaptador>");
  EXPECT_EQ(j["Net"]["DefaultGateway"], "192.168.X.X");
  // Adapter data, DNS servers and serial numbers are masked like the rest.
  EXPECT_EQ(j["Net"]["Adapters"][0]["MACAddress"], "aa:bb:XX:XX:XX:XX");
  EXPECT_EQ(j["Net"]["Adapters"][0]["IPAddresses"][0], "192.168.X.X/24");
  EXPECT_EQ(j["Net"]["DNSServers"][0], "192.168.X.X");
  EXPECT_EQ(j["Sec"]["SerialNumber"], "***");
  EXPECT_EQ(j["WiFiScan"]["CurrentSSID"], "<rede-atual>");
  EXPECT_EQ(j["WiFiScan"]["CurrentBSSID"], "AA:BB:XX:XX:XX:XX");
  const auto& aps = j["WiFiScan"]["APs"];
  EXPECT_EQ(aps[0]["SSID"], "123456789012");
  EXPECT_EQ(aps[0]["BSSID"], "11:22:XX:XX:XX:XX");
  EXPECT_EQ(aps[1]["SSID"], "12345678901\u2026");
  EXPECT_EQ(aps[1]["BSSID"], "11:22:XX:XX:XX:XX");
  EXPECT_EQ(aps[2]["SSID"], "ÁÉÍÓÚáéíóúçã");
  EXPECT_EQ(aps[2]["BSSID"], "não é mac");
  EXPECT_EQ(aps[3]["SSID"], "ÁÉÍÓÚáéíóúç\u2026");

  EXPECT_EQ(r.Hash, sha256Hex(r.JSON).substr(0, 12));
  EXPECT_EQ(r.URL, makerServers().shareBase + "/r/" + r.Hash);
}

// The machine's, network's and user's identifying values, wherever a probe
// repeated them, never leave in clear; without anonymisation all stay.
TEST(ShareLink, AnonymisedPayloadCarriesNoKnownValueAnywhere) {
  DiagData d = sampleRecord();
  d.Descricao = "Ver joao.silva@cliente.com.br, 10.20.30.40, fe80::1234:5678, MAC 00:11:22:33:44:55. Ligar 11:30:00.";
  d.Net->Adapters[0].IPAddresses.push_back("2804:14c:65a1:4000::1b2c/64");
  d.Net->Adapters[0].WiFi = WiFiDetail{};
  d.Net->Adapters[0].WiFi->SSID = "Casa";
  d.Net->Adapters[0].WiFi->BSSID = "AA-BB-CC-DD-EE-FF";
  VPNInfo vpn;
  vpn.AssignedIP = "10.8.0.6";
  vpn.Gateway = "10.8.0.1";
  vpn.Evidence = {"tun0 inet 10.8.0.6 peer 10.8.0.1"};
  d.Net->VPNs = {vpn};
  d.TeamsVoIP = TeamsVoIPResult{};
  d.TeamsVoIP->PublicIP = "189.45.12.34";
  d.NATSTUN = NATTypeResult{};
  d.NATSTUN->MappedAddress = "189.45.12.34:54321";
  d.NATSTUN->LocalAddress = "192.168.0.10:40000";
  d.WANExposure = WANExposure{};
  d.WANExposure->IP = "189.45.12.34";
  d.MSPHealth = MSPHealth{};
  d.MSPHealth->DefaultGateway = "192.168.0.1";
  d.MSPHealth->Findings = {"Gateway 192.168.0.1 não respondeu (ws-ana em Casa)"};
  d.MSPHealth->ProxyServer = "http://ana:***@proxy.corp-ana.example:3128";
  d.Net->ProxyServer = d.MSPHealth->ProxyServer;
  d.Net->DefaultGateway = "fe80::77aa%eth0";
  PingResult gw;
  gw.Target = "192.168.0.1";
  d.Pings = {gw};
  d.HostReach = HostReachResult{};
  d.HostReach->Target = "fileserver.corp.example:445";
  d.HostReach->Host = "fileserver.corp.example";
  d.HostReach->ResolvedIP = "10.0.0.5";
  d.Sec->SerialNumber = "PF3ABCDE";
  d.Sys->CPUName = "Serial PF3ABCDE of WS-ANA";  // case differs: still the same name

  const std::string raw[] = {"189.45.12.34", "192.168.0.1", "192.168.0.10", "10.8.0.6", "10.8.0.1",
                             "2804:14c:65a1:4000::1b2c", "aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF", "ws-ana",
                             "PF3ABCDE", "fileserver", "10.0.0.5", "joao.silva", "10.20.30.40", "fe80::1234:5678",
                             "00:11:22:33:44:55", "\"Casa\"", "em Casa", "São Paulo", "maria@",
                             "corp-ana", "fe80::77aa"};
  ShareLinkResult anon = PrepareShareLink(d, true);
  std::string lower = anon.JSON;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& v : raw) {
    std::string lv = v;
    for (auto& c : lv) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find(lv), std::string::npos) << v;
  }
  auto j = nlohmann::json::parse(anon.JSON);
  EXPECT_EQ(j["TeamsVoIP"]["PublicIP"], "189.45.X.X");
  EXPECT_EQ(j["NATSTUN"]["mapped_address"], "189.45.X.X:54321");
  EXPECT_EQ(j["WANExposure"]["ip"], "189.45.X.X");
  EXPECT_EQ(j["MSPHealth"]["findings"][0], "Gateway 192.168.X.X não respondeu (hostname em <rede-atual>)");
  EXPECT_EQ(j["Pings"][0]["Target"], "192.168.X.X");
  EXPECT_EQ(j["MSPHealth"]["proxy_server"], "http://usuario:***@<host>:3128");  // the user name is the login
  EXPECT_EQ(j["Net"]["ProxyServer"], "http://usuario:***@<host>:3128");  // the user name is the login
  EXPECT_EQ(j["Net"]["Adapters"][0]["IPAddresses"][1], "2804:14c:X:X:X:X:X:X/64");
  EXPECT_EQ(j["Net"]["VPNs"][0]["Evidence"][0], "tun0 inet 10.8.X.X peer 10.8.X.X");
  EXPECT_EQ(j["HostReach"]["target"], "<host>:445");
  EXPECT_EQ(j["Sys"]["CPUName"], "Serial *** of hostname");
  EXPECT_EQ(j["Descricao"], "Ver j***@***.com.br, 10.20.X.X, fe80:1234:X:X:X:X:X:X, MAC 00:11:XX:XX:XX:XX. Ligar 11:30:00.");
  // Public resolvers probed by every run are nobody's data.
  d.Net->DNSServers = {"8.8.8.8"};
  EXPECT_EQ(nlohmann::json::parse(PrepareShareLink(d, true).JSON)["Net"]["DNSServers"][0], "8.8.8.8");

  // -no-anonymize: everything as collected.
  d.Net->DNSServers = {"192.168.0.1"};
  ShareLinkResult plain = PrepareShareLink(d, false);
  for (const auto& v : raw) {
    if (v == "maria@" || v == "\"Casa\"") continue;
    EXPECT_NE(plain.JSON.find(v), std::string::npos) << v;
  }
}

// A finding quotes what was measured: its free texts are masked like the
// description, its fixed fields (rule, owner, score) stay as they are.
TEST(ShareLink, FindingsTextsAreMaskedTheirFixedFieldsKept) {
  DiagData d = sampleRecord();
  Finding f;
  f.ID = "GATEWAY_DOWN";
  f.Severity = "CRITICO";
  f.OwnerRole = "Técnico de campo";
  f.Score = 90;
  f.Title = "Servidor 10.20.30.40 não responde";
  f.Mechanism = "ARP de 00:11:22:33:44:55 sem resposta; ver fe80::1234:5678";
  f.NextAction = "Ligar para joao.silva@cliente.com.br";
  d.Findings = std::vector<Finding>{f};
  auto j = nlohmann::json::parse(PrepareShareLink(d, true).JSON)["Findings"][0];
  EXPECT_EQ(j["Title"], "Servidor 10.20.X.X não responde");
  EXPECT_EQ(j["Mechanism"], "ARP de 00:11:XX:XX:XX:XX sem resposta; ver fe80:1234:X:X:X:X:X:X");
  EXPECT_EQ(j["NextAction"], "Ligar para j***@***.com.br");
  EXPECT_EQ(j["ID"], "GATEWAY_DOWN");
  EXPECT_EQ(j["Owner"], "Técnico de campo");
  EXPECT_EQ(j["Score"], 90);
  EXPECT_EQ(nlohmann::json::parse(PrepareShareLink(d, false).JSON)["Findings"][0]["Title"], f.Title);
}

TEST(ShareLink, DescriptionIsTrimmedAndCutByBytes) {
  const Case cases[] = {
      {"  curta \n", "curta"},
      {"", ""},
  };
  for (const auto& c : cases) {
    DiagData d;
    d.Descricao = c.in;
    EXPECT_EQ(nlohmann::json::parse(PrepareShareLink(d, true).JSON)["Descricao"], c.want);
  }
  DiagData d;
  d.Descricao = " " + std::string(100, 'a') + " ";
  EXPECT_EQ(nlohmann::json::parse(PrepareShareLink(d, true).JSON)["Descricao"], std::string(100, 'a'));
  // 96 ASCII bytes then "é": the cut at 97 bytes splits the letter.
  d.Descricao = std::string(96, 'a') + "é" + std::string(10, 'b');
  applyAnonymization(d);
  EXPECT_EQ(d.Descricao, std::string(96, 'a') + "\xc3" + "...");
}

TEST(ShareLink, PlainPayloadIsTheRecordsJSONAndHashIsStable) {
  DiagData d = sampleRecord();
  ShareLinkResult a = PrepareShareLink(d, false);
  ShareLinkResult b = PrepareShareLink(d, false);
  EXPECT_FALSE(a.Anonymized);
  EXPECT_EQ(a.JSON, toJSON(d, 2));
  EXPECT_EQ(a.Hash, b.Hash);
  EXPECT_EQ(a.Hash.size(), 12u);
  EXPECT_NE(a.Hash, PrepareShareLink(d, true).Hash);
  d.GeneratedAt += std::chrono::seconds(1);
  EXPECT_NE(PrepareShareLink(d, false).Hash, a.Hash);
}

TEST(ShareLink, ExpiresSevenDaysLaterInUTCWholeSeconds) {
  auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  ShareLinkResult r = PrepareShareLink(DiagData{}, true);
  auto after = std::chrono::system_clock::now();
  ASSERT_EQ(r.ExpiresAt.size(), 20u) << r.ExpiresAt;
  EXPECT_EQ(r.ExpiresAt.back(), 'Z');
  std::tm tm{};
  ASSERT_NE(strptime(r.ExpiresAt.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr);
  auto t = std::chrono::system_clock::from_time_t(timegm(&tm));
  EXPECT_GE(t, before + std::chrono::hours(24 * 7));
  EXPECT_LE(t, after + std::chrono::hours(24 * 7));
}

TEST(ShareSignature, MatchesHMACSHA256Vectors) {
  // Key/data pairs of the published HMAC-SHA256 test vectors; the last key
  // is longer than the hash block and made of non-text bytes.
  struct V {
    std::string key, data, want;
  } vs[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& v : vs) EXPECT_EQ(shareSignature(v.data, v.key), "sha256=" + v.want);
}

TEST(ShareLinkReply, LinkTakenFromReplyOnlyWhenOnTheShareServer) {
  const std::string p = makerServers().shareBase + "/r/";
  struct C {
    std::string body, want;
  } cs[] = {
      {R"({"url":")" + p + R"(srv123"})", p + "srv123"},
      {R"({"url": ")" + p + R"(srv123", "ok":true})", p + "srv123"},
      {"{\"url\":" + p + "srv123}", p + "srv123"},
      {"\"url\" " + p + "srv123\nmore", p + "srv123"},
      {"\"url\" " + p + "srv123 x", p + "srv123"},
      {"\"url\"," + p + "srv123", p + "srv123"},
      {R"({"url":"https://elsewhere.example/r/zzz"})", p + "localhash"},
      {R"({"link":")" + p + R"(srv123"})", p + "localhash"},
      {"", p + "localhash"},
  };
  for (const auto& c : cs) EXPECT_EQ(shareLinkFromReply(c.body, "localhash"), c.want) << c.body;
}

using ShareUpload = testing::MakerServersTest;

TEST_F(ShareUpload, SignedPutAndLinkFromReply) {
  // A secret with bytes that are not text, and an '=' and a blank.
  const std::string secret = "s\xff\x01 =k\x80";
  secret_.set(secret);
  auto& srv = serve([this](const HttpRequest& q) {
    // Answer as the real server would: reject a bad signature.
    if (q.header("X-Corvane-Signature") != "sha256=" + hmacHex("s\xff\x01 =k\x80", q.body))
      return HttpReply{401, "", {}, "bad signature"};
    return HttpReply{201, "", {{"Content-Type", "application/json"}},
                     R"({"ok":true,"url":")" + base_ + R"(/r/fromserver","ttl":604800})"};
  });
  DiagData d = sampleRecord();
  ShareLinkResult r = PrepareShareLink(d, true);
  std::string err;
  std::string link = uploadShareToR2(r.Hash, r.JSON, &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(link, base_ + "/r/fromserver");
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].target, "/r/" + r.Hash);
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].body, r.JSON);
  EXPECT_EQ(reqs[0].header("X-Corvane-Signature").size(), 7u + 64u);
}

TEST_F(ShareUpload, StatusesAndBodies) {
  const std::string body300(300, 'e');
  struct C {
    const char* name;
    HttpReply reply;
    std::string wantLink;  // "" = expect an error
    std::string wantErr;
  };
  // Filled after the server is up (links need its address).
  std::vector<C> cases;
  size_t next = 0;
  auto& srv = serve([&](const HttpRequest&) { return cases[next].reply; });
  (void)srv;
  const std::string local = base_ + "/r/abcdef012345";
  cases = {
      {"200 with url on the share server", {200, "", {}, R"({"url":")" + base_ + R"(/r/other"})"}, base_ + "/r/other", ""},
      {"201 with url elsewhere", {201, "", {}, R"({"url":"https://cdn.example/r/x"})"}, local, ""},
      {"200 without url member", {200, "", {}, "stored " + base_ + "/r/other"}, local, ""},
      {"204", {204, "", {}, ""}, local, ""},
      {"400", {400, "", {}, "assinatura ausente"}, "", "webhook 400: assinatura ausente"},
      {"500 with a 300-byte body", {500, "", {}, body300}, "", "webhook 500: " + std::string(97, 'e') + "..."},
      {"503 with a 100-byte body", {503, "", {}, std::string(100, 'f')}, "", "webhook 503: " + std::string(100, 'f')},
      // Not stored: a redirect (never followed) or any other non-success.
      {"302 to elsewhere", {302, "", {{"Location", "https://elsewhere.example/r/x"}}, R"({"url":")" + base_ + R"(/r/x"})"},
       "", "webhook 302: {\"url\":\"" + base_ + "/r/x\"}"},
      {"304", {304, "", {}, ""}, "", "webhook 304: "},
  };
  // Bodies cut short after the status line: what arrived is used.
  HttpReply cut{201, "", {}, R"({"url":")" + base_ + R"(/r/partial")"};
  cut.declaredLength = 4096;
  cases.push_back({"201 with a body cut short", cut, base_ + "/r/partial", ""});
  HttpReply cutErr{500, "", {}, "falha interna"};
  cutErr.declaredLength = 4096;
  cases.push_back({"500 with a body cut short", cutErr, "", "webhook 500: falha interna"});
  for (next = 0; next < cases.size(); ++next) {
    const auto& c = cases[next];
    SCOPED_TRACE(c.name);
    std::string err;
    std::string link = uploadShareToR2("abcdef012345", "{}", &err);
    EXPECT_EQ(link, c.wantLink);
    EXPECT_EQ(err, c.wantErr);
  }
  // No secret configured: the upload still goes, unsigned.
  for (const auto& q : server_->requests()) EXPECT_EQ(q.header("X-Corvane-Signature"), "");
}

TEST_F(ShareUpload, ServerThatNeverAnswersIsATransportError) {
  makerServers().shareTimeout = std::chrono::milliseconds(300);
  HttpReply never;
  never.delayMs = 60000;
  serve([never](const HttpRequest&) { return never; });
  std::string err;
  EXPECT_EQ(uploadShareToR2("abcdef012345", "{}", &err), "");
  EXPECT_NE(err, "");
  EXPECT_EQ(err.rfind("webhook", 0), std::string::npos) << err;
}

TEST_F(ShareUpload, UntrustedCertificateIsRefused) {
  certFile_.set("/nonexistent/ca.pem");
  serve([](const HttpRequest&) { return HttpReply{200, "", {}, ""}; });
  std::string err;
  EXPECT_EQ(uploadShareToR2("abcdef012345", "{}", &err), "");
  EXPECT_NE(err, "");
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(URLCredentials, HiddenInEveryTextOfTheRecord) {
  DiagData d;
  d.URLTest = URLTestResult{};
  d.URLTest->URL = "https://ana:Segr3do!@www.exemplo.com.br/painel";
  d.URLTest->FinalURL = "https://ana:Segr3do!@www.exemplo.com.br/login";
  d.URLTest->Error = "redirect loop; last password Segr3do! rejected";
  d.TLSAudit = TLSAuditResult{};
  d.TLSAudit->Host = "www.exemplo.com.br";
  hideURLPassword(d, "https://ana:Segr3do!@www.exemplo.com.br/painel");
  EXPECT_EQ(d.URLTest->URL, "https://ana:***@www.exemplo.com.br/painel");
  EXPECT_EQ(d.URLTest->FinalURL, "https://ana:***@www.exemplo.com.br/login");
  EXPECT_EQ(d.URLTest->Error, "redirect loop; last password *** rejected");
  EXPECT_EQ(toJSON(d).find("Segr3do"), std::string::npos);
  // Nothing to hide without a password.
  DiagData e = d;
  hideURLPassword(e, "https://www.exemplo.com.br/");
  EXPECT_EQ(toJSON(e), toJSON(d));
}

}  // namespace
}  // namespace corvane
