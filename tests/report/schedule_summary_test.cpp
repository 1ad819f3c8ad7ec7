#include "report/schedule_summary.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace corvane {
namespace {

ScheduleSample sample(int n, int total, double loss, double avg, const std::string& gw = "192.168.0.1") {
  ScheduleSample s;
  s.number = n;
  s.start = std::chrono::system_clock::from_time_t(1773162309) + std::chrono::hours(n - 1);
  s.file = strf("out/corvane_schedule_%d.txt", n);
  s.saved = true;
  SeverityScore sev;
  sev.Total = total;
  sev.Label = total >= 90 ? "OK" : "AVISO";
  sev.Network = 30;
  s.severity = sev;
  s.gateway = gw;
  PingResult a, b;
  a.Target = gw;
  a.Sent = 20;
  a.Recv = 20;
  a.AvgMs = 2;
  a.MaxMs = 4;
  b.Target = "outlook.office365.com";
  b.Sent = 20;
  b.Recv = static_cast<int>(20 - loss / 5);
  b.LossPct = loss;
  b.AvgMs = avg;
  b.MaxMs = avg * 2;
  b.JitterMs = 3;
  s.pings = {a, b};
  DnsResult d;
  d.Domain = "outlook.office365.com";
  d.Attempts = 5;
  d.AvgMs = 30;
  d.MaxMs = 50;
  s.dns = {d};
  return s;
}

class ScheduleSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) oldTZ_ = tz;
    setenv("TZ", "<-03>3", 1);
    tzset();
  }
  void TearDown() override {
    if (oldTZ_) setenv("TZ", oldTZ_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> oldTZ_;
};

TEST_F(ScheduleSummary, CSVHasFixedColumnsAndOneRowPerSample) {
  std::vector<ScheduleSample> s = {sample(1, 95, 0, 20), sample(2, 70, 15, 180)};
  URLTestResult u;
  u.URL = "https://www.exemplo.com.br";
  u.Reachable = true;
  u.StatusCode = 200;
  u.HTTPLatencyMs = 640;
  u.TTFBMs = 410;
  s[1].url = u;
  const std::string csv = scheduleCSV(s);
  auto lines = split(csv, "\r\n");
  ASSERT_EQ(lines.size(), 4u);  // header, two rows, the empty rest after the last CRLF
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(split(lines[0], ","), scheduleCSVColumns());
  EXPECT_EQ(scheduleCSVColumns().size(), 30u);
  EXPECT_EQ(lines[1],
            "1,2026-03-10T14:05:09-03:00,out/corvane_schedule_1.txt,1,95,OK,30,0,0,0,0,192.168.0.1,2,0,0.0,0.0,"
            "outlook.office365.com,11.0,40.0,3.0,1,0,30.0,50.0,,,,,,");
  EXPECT_EQ(lines[2],
            "2,2026-03-10T15:05:09-03:00,out/corvane_schedule_2.txt,1,70,AVISO,30,0,0,0,0,192.168.0.1,2,0,7.5,15.0,"
            "outlook.office365.com,91.0,360.0,3.0,1,0,30.0,50.0,https://www.exemplo.com.br,1,200,640,410,");
}

TEST_F(ScheduleSummary, CSVFieldsAreQuotedAndDefusedForSpreadsheets) {
  struct Case {
    std::string in;
    bool text;
    std::string want;
  } cases[] = {
      {"plain", true, "plain"},
      {"a,b", true, "\"a,b\""},
      {"say \"x\"", true, "\"say \"\"x\"\"\""},
      {"two\nlines", true, "\"two\nlines\""},
      {"=HYPERLINK(\"http://x\")", true, "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+55 11", true, "'+55 11"},
      {"-1", false, "-1"},
      {"@SUM(A1)", true, "'@SUM(A1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(csvField(c.in, c.text), c.want) << c.in;
  ScheduleSample s = sample(1, 95, 0, 20, "=cmd|' /C calc'!A0");
  EXPECT_NE(scheduleCSV({s}).find(",'=cmd|' /C calc'!A0,"), std::string::npos);
}

TEST_F(ScheduleSummary, WorstSampleIsTheLowestScoreThenTheMostLoss) {
  EXPECT_FALSE(worstSample({}).has_value());
  EXPECT_EQ(worstSample({sample(1, 95, 0, 20), sample(2, 60, 0, 20), sample(3, 80, 50, 20)}), 1u);
  EXPECT_EQ(worstSample({sample(1, 70, 5, 20), sample(2, 70, 25, 20), sample(3, 70, 25, 20)}), 1u);
  ScheduleSample none = sample(1, 0, 0, 0);
  none.severity.reset();
  EXPECT_EQ(worstSample({none, sample(2, 99, 0, 20)}), 1u);
}

TEST_F(ScheduleSummary, PageChartsEverySeriesAndMarksTheWorstHour) {
  std::vector<ScheduleSample> s = {sample(1, 95, 0, 20), sample(2, 62, 35, 240), sample(3, 90, 0, 25)};
  s[2].pings[1].Target = "<b>novo</b>";
  const std::string page = scheduleSummaryHTML(s, 8, "./corvane-schedule");
  for (const char* want : {"3 de 8 amostras", "Pior amostra:</b> #2 às 15:05 (severity 62/100 [AVISO])",
                           "Severity por amostra", "Perda de pacotes por alvo", "Latência média por alvo",
                           "Tempo de resolução DNS por domínio", ">pior: 15:05</text>", "&lt;b&gt;novo&lt;/b&gt;",
                           "default-src 'none'; script-src 'none';"})
    EXPECT_NE(page.find(want), std::string::npos) << want;
  EXPECT_EQ(page.find("<b>novo"), std::string::npos);
  EXPECT_EQ(page.find("Latência HTTP do site"), std::string::npos);  // no sample ran the URL test
  // The marked column is shaded in every chart (severity, loss, latency, DNS).
  size_t marks = 0;
  for (size_t p = page.find("fill=\"#fde2e1\""); p != std::string::npos; p = page.find("fill=\"#fde2e1\"", p + 1)) ++marks;
  EXPECT_EQ(marks, 4u);
}

}  // namespace
}  // namespace corvane
