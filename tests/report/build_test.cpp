#include "report/build.h"
#include "cli/report_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/text.h"
#include "report/sections.h"

namespace corvane {
namespace {

using namespace std::chrono;
using namespace std::string_literals;

class BuildFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTZ_ = tz != nullptr;
    oldTZ_ = tz ? tz : "";
    setenv("TZ", "<-03>3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTZ_) setenv("TZ", oldTZ_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static Time at() { return system_clock::time_point(seconds(1700000000)); }  // 14/11/2023 19:13:20 -03

 private:
  bool hadTZ_ = false;
  std::string oldTZ_;
};

std::vector<std::string> lines(const std::string& s) { return split(s, "\n"); }

TEST_F(BuildFrame, HeaderAndFooter) {
  DiagData d;
  d.Version = "4.0.0";
  d.GeneratedAt = at();
  d.Nome = "Ana";
  d.Email = "ana@example.com";
  d.Descricao = "a\nb\n";
  txtFormatter f;
  writeHeader(f, d);
  auto got = lines(f.result());
  std::vector<std::string> want = {std::string(70, '='),
                                   "  4.0.0",
                                   std::string(70, '='),
                                   "  Gerado em:" + std::string(18, ' ') + " 14/11/2023 19:13:20",
                                   "  Solicitante:" + std::string(16, ' ') + " Ana",
                                   "  Email:" + std::string(22, ' ') + " ana@example.com",
                                   "",
                                   "  Descrição do problema:",
                                   "    a",
                                   "    b",
                                   "    ",
                                   ""};
  EXPECT_EQ(got, want);

  txtFormatter ft;
  writeFooter(ft, d);
  EXPECT_EQ(ft.result(), "\n" + std::string(70, '=') + "\n  \n" +
                             "  suporte@orvelta.example  |  +55 11 4000-0000  |  +55 11 4000-0001\n" +
                             "  Relatório gerado em: 14/11/2023 19:13:20 -03\n" + std::string(70, '=') + "\n");
}

TEST_F(BuildFrame, HeaderDefaultsAndOmissions) {
  DiagData d;
  d.GeneratedAt = at();
  txtFormatter f;
  writeHeader(f, d);
  EXPECT_EQ(lines(f.result())[1], "  2.0");
  EXPECT_EQ(f.result().find("Solicitante"), std::string::npos);
  EXPECT_EQ(f.result().find("Descrição"), std::string::npos);
  EXPECT_EQ(lines(f.result()).size(), 5u);  // three rules/title lines, Gerado em, trailing ""
}

TEST_F(BuildFrame, BuildEndsWithRuleAndNewline) {
  DiagData d;
  d.Version = "4.0.0";
  d.GeneratedAt = at();
  std::string text = Build(d);
  EXPECT_TRUE(text.starts_with(std::string(70, '=') + "\n  4.0.0\n"));
  EXPECT_TRUE(text.ends_with(std::string(70, '=') + "\n"));
  EXPECT_TRUE(d.SeverityScore.has_value());
  EXPECT_TRUE(d.MSPHealth.has_value());
}

TEST(FormatDuration, Cases) {
  struct Case {
    Duration d;
    const char* want;
  } cases[] = {
      {Duration(0), "-"},
      {-seconds(5), "-"},
      {seconds(59), "0h 0min"},
      {hours(25) + minutes(30), "1d 1h 30min"},
      {hours(23) + minutes(59) + seconds(59), "23h 59min"},
      {hours(48), "2d 0h 0min"},
      {minutes(5), "0h 5min"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.d), c.want);
}

TEST(SanitizeStr, Cases) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"\x1b[31mName\x1b[0m", "Name"},
      {"\x1b]0;title\x07rest", "]0;titlerest"},
      {"a\rb\nc\td", "a\rb\nc\td"},
      {std::string("x\0y\x07z\x7f", 6), "xyz"},
      {"next\xc2\x85line", "nextline"},
      {"nb\xc2\xa0sp ação", "nb\xc2\xa0sp ação"},
      {"wifi\xff", "wifi\xef\xbf\xbd"},
      {"\x1b[1;2;3H\x1b[?25l", ""},
      {"\x1b[\x1b[31mX", "[X"},  // the first ESC is not a complete sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitizeStr(c.in), c.want) << c.in;
    EXPECT_EQ(sanitizeStr(sanitizeStr(c.in)), sanitizeStr(c.in));
  }
}

TEST(Sanitize, CleansEveryTextAndCreatesNothing) {
  DiagData d;
  d.Nome = "\x1b[31mAna\x1b[0m";
  d.Descricao = "linha\x07";
  d.Version = "4.0\x07";  // no field is exempt
  Sanitize(d);
  EXPECT_EQ(d.Nome, "Ana");
  EXPECT_EQ(d.Descricao, "linha");
  EXPECT_EQ(d.Version, "4.0");
  EXPECT_FALSE(d.Sys || d.WAN || d.WiFiScan || d.Agents || d.URLTest || d.Net);

  d.Sys = SysInfo{};
  d.Sys->Hostname = "pc\x1b[2J";
  d.Net = NetInfo{};
  d.Net->Adapters.resize(2);
  d.Net->Adapters[1].WiFi = WiFiDetail{};
  d.Net->Adapters[1].WiFi->SSID = "Cafe\x00"s;
  d.WiFiScan = WiFiScan{};
  d.WiFiScan->APs.resize(1);
  d.WiFiScan->APs[0].SSID = "Evil\x1b[5m";
  d.Traces.resize(1);
  d.Traces[0].Hops.resize(1);
  d.Traces[0].Hops[0].IPs = {"10.0.0.1\x1b[0m"};
  d.WAN = WANInfo{};
  d.WAN->ISP = "ISP\xff";
  d.WANExposure = WANExposure{};
  d.WANExposure->Hostnames = {"h\x01"};
  d.Agents = AgentsInfo{};
  d.Agents->Agents.resize(1);
  d.Agents->Agents[0].Name = "A\x02";
  d.URLTest = URLTestResult{};
  d.URLTest->URL = "https://x/\x1b[31m";
  Sanitize(d);
  EXPECT_EQ(d.Sys->Hostname, "pc");
  EXPECT_EQ(d.Net->Adapters[1].WiFi->SSID, "Cafe");
  EXPECT_EQ(d.WiFiScan->APs[0].SSID, "Evil");
  EXPECT_EQ(d.Traces[0].Hops[0].IPs[0], "10.0.0.1");
  EXPECT_EQ(d.WAN->ISP, "ISP\xef\xbf\xbd");
  EXPECT_EQ(d.WANExposure->Hostnames[0], "h");
  EXPECT_EQ(d.Agents->Agents[0].Name, "A");
  EXPECT_EQ(d.URLTest->URL, "https://x/");
}

TEST(DiagDataJSON, TopLevelKeysInOrderWithNulls) {
  DiagData d;
  d.Version = "4.0.0";
  std::string j = toJSON(d, 0);
  const char* keys[] = {"Nome", "Email", "Descricao", "Version", "Sys", "Net", "Pings", "DNS", "Speed", "TCP",
                        "Traces", "Perf", "Sec", "Agents", "WAN", "URLTest", "Connectivity", "HW", "BrowserExt",
                        "MTU", "M365Health", "TCPHealth", "Replay", "TeamsVoIP", "WANExposure", "AD", "WiFiScan",
                        "TLSAudit", "PortCheck", "MailProbe", "IPv6", "NTPDrift", "NATSTUN", "ASNHopMap",
                        "HostReach", "MSPHealth", "SeverityScore", "GeneratedAt"};
  size_t pos = 0;
  for (const char* k : keys) {
    auto p = j.find(std::string("\"") + k + "\":", pos);
    ASSERT_NE(p, std::string::npos) << k;
    pos = p;
  }
  for (const char* k : {"URLTest", "TLSAudit", "PortCheck", "HostReach", "Replay", "ASNHopMap", "BrowserExt"})
    EXPECT_NE(j.find(std::string("\"") + k + "\":null"), std::string::npos) << k;
}

}  // namespace
}  // namespace corvane
