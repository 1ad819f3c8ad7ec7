#include "report/metrics.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cmath>
#include <map>
#include <set>

#include "base/text.h"
#include "report/build.h"
#include "support/rich_record.h"

namespace corvane {
namespace {

std::string metricsOf(DiagData d, MetricsRun run = {}) {
  Build(d, MSPHealthCollector{});
  return renderMetrics(d, run);
}

TEST(PromLabelValue, EscapesWhatTheFormatRequires) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"two\nlines", "two\\nlines"},
      {"tab\tcr\r", "tabcr"},
      {"bad\xff", "bad\xEF\xBF\xBD"},
      {"São Paulo", "São Paulo"},
      {std::string(300, 'x'), std::string(200, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(promLabelValue(c.in), c.want) << c.in;
}

TEST(PromValue, ShortestRoundTripAndSpecials) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {{0, "0"}, {1, "1"}, {0.0225, "0.0225"}, {0.1 + 0.2, "0.30000000000000004"}, {87310000, "87310000"},
               {-2.75, "-2.75"}, {1e-7, "1e-07"}, {NAN, "NaN"}, {INFINITY, "+Inf"}, {-INFINITY, "-Inf"}};
  for (const auto& c : cases) EXPECT_EQ(promValue(c.in), c.want);
}

// The structure the text format demands: HELP and TYPE once per family,
// before its samples; each series once; names and label syntax valid.
void expectWellFormed(const std::string& text) {
  static const RE2 sample(R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*",?)*\})? (\S+))");
  std::set<std::string> helped, typed, series;
  std::string current;
  for (const auto& line : split(text, "\n")) {
    if (line.empty()) continue;
    std::string name, labels, value;
    if (startsWith(line, "# HELP ")) {
      name = fields(line)[2];
      EXPECT_TRUE(helped.insert(name).second) << "second HELP for " << name;
      current = name;
      continue;
    }
    if (startsWith(line, "# TYPE ")) {
      name = fields(line)[2];
      EXPECT_EQ(name, current);
      EXPECT_TRUE(typed.insert(name).second) << name;
      EXPECT_EQ(fields(line)[3], "gauge");
      continue;
    }
    ASSERT_TRUE(RE2::FullMatch(line, sample, &name, &labels, &value)) << line;
    EXPECT_EQ(name, current) << "sample outside its family: " << line;
    EXPECT_TRUE(series.insert(name + labels).second) << "duplicate series " << line;
  }
  EXPECT_EQ(helped, typed);
}

TEST(Metrics, RichRunHasItsFiguresInBaseUnits) {
  MetricsRun run;
  run.started = std::chrono::system_clock::from_time_t(1773162000);
  run.took = std::chrono::milliseconds(183500);
  DiagData d = testutil::richRecord();
  const std::string m = metricsOf(d, run);
  expectWellFormed(m);
  DiagData b = d;
  Build(b, MSPHealthCollector{});
  const SeverityScore& s = *b.SeverityScore;
  const std::string want[] = {
      "corvane_info{version=\"4.0.0\"} 1",
      "corvane_run_timestamp_seconds 1773162000",
      "corvane_run_duration_seconds 183.5",
      strf("corvane_severity_score %d", s.Total),
      strf("corvane_severity_area_score{area=\"network\"} %d", s.Network),
      "corvane_severity_label_info{label=\"" + s.Label + "\"} 1",
      "corvane_ping_rtt_seconds{target=\"8.8.8.8\",stat=\"avg\"} 0.0225",
      "corvane_ping_rtt_seconds{target=\"8.8.8.8\",stat=\"max\"} 0.095",
      "corvane_ping_jitter_seconds{target=\"outlook.office365.com\"} 0.1205",
      "corvane_ping_loss_ratio{target=\"8.8.8.8\"} 0.1",
      "corvane_ping_loss_ratio{target=\"teams.microsoft.com\"} 1",
      "corvane_dns_lookup_seconds{domain=\"teams.microsoft.com\"} 0.0355",
      "corvane_dns_lookup_failure_ratio{domain=\"outlook.office365.com\"} 1",
      "corvane_tcp_connect_up{host=\"teams.microsoft.com\",port=\"443\"} 0",
      "corvane_download_bytes_per_second 10913750",
      "corvane_upload_bytes_per_second 1487500",
      "corvane_region_latency_seconds{region=\"sa-east-1\"} 0.021",
      "corvane_url_http_latency_seconds{domain=\"www.exemplo.com.br\"} 0.64",
      "corvane_tls_grade_info{host=\"www.exemplo.com.br\",grade=\"C\"} 1",
      "corvane_tls_protocol_accepted{host=\"www.exemplo.com.br\",version=\"1.0\"} 1",
      "corvane_tls_vulnerabilities{host=\"www.exemplo.com.br\",severity=\"ALERTA\"} 1",
      "corvane_ntp_offset_seconds{server=\"time.windows.com\"} -2.75",
      "corvane_ntp_max_abs_offset_seconds 2.75",
      "corvane_teams_stun_up 0",
      "corvane_wifi_signal_ratio 0.24",
      "corvane_exposure_open_ports 4",
      "corvane_findings{severity=\"CRITICO\"} ",
  };
  for (const auto& w : want) EXPECT_NE(m.find("\n" + w), std::string::npos) << w << "\n" << m;
  EXPECT_NE(m.find("corvane_finding_info{id=\"WIFI_SIGNAL_VERY_LOW\""), std::string::npos) << m;
  // Not measured: no series rather than a made-up zero.
  EXPECT_EQ(m.find("corvane_ping_rtt_seconds{target=\"teams.microsoft.com\""), std::string::npos);
  EXPECT_EQ(m.find("corvane_ntp_offset_seconds{server=\"pool.ntp.org\""), std::string::npos);
  EXPECT_EQ(m.find("corvane_schedule_sample"), std::string::npos);
}

// Certificate expiry and trust, and latency under load: series only for
// what was measured, so an unreachable host never reads as "expires today".
TEST(Metrics, CertificateAndLoadedLatencySeriesOnlyWhenMeasured) {
  MetricsRun run;
  DiagData d;
  d.Speed = SpeedResult{};
  d.Speed->IdleLatencyMs = 12;
  d.Speed->LoadedLatencyMs = 180;
  d.URLTest = URLTestResult{};
  d.URLTest->Domain = "a.example";
  d.URLTest->Reachable = true;
  d.URLTest->SSLIssuer = "CA";
  d.URLTest->SSLExpireDays = 10;
  d.TLSAudit = TLSAuditResult{};
  d.TLSAudit->Host = "a.example";
  d.TLSAudit->Reachable = true;
  d.TLSAudit->Cert.Subject = "CN=a.example";
  d.TLSAudit->Cert.NotAfter = "2027-01-02T03:04:05Z";
  d.TLSAudit->ChainTrusted = false;
  std::string m = metricsOf(d, run);
  expectWellFormed(m);
  for (const char* w : {"corvane_speed_idle_latency_seconds 0.012", "corvane_speed_loaded_latency_seconds 0.18",
                        "corvane_url_cert_valid{domain=\"a.example\"} 0",
                        "corvane_url_cert_expiry_seconds{domain=\"a.example\"} 864000",
                        "corvane_tls_cert_trusted{host=\"a.example\"} 0",
                        "corvane_tls_cert_not_after_timestamp_seconds{host=\"a.example\"} 1798859045"})
    EXPECT_NE(m.find(std::string("\n") + w + "\n"), std::string::npos) << w << "\n" << m;

  // Nothing measured: no series at all.
  d.Speed = SpeedResult{};
  d.URLTest->Reachable = false;
  d.TLSAudit = TLSAuditResult{};
  d.TLSAudit->Host = "a.example";
  d.TLSAudit->Error = "connection refused";
  m = metricsOf(d, run);
  for (const char* w : {"corvane_speed_idle_latency_seconds", "corvane_speed_loaded_latency_seconds",
                        "corvane_url_cert_", "corvane_tls_cert_"})
    EXPECT_EQ(m.find(w), std::string::npos) << w;
}

TEST(Metrics, EmptyRunStillDescribesItself) {
  const std::string m = metricsOf(DiagData{});
  expectWellFormed(m);
  EXPECT_NE(m.find("\ncorvane_severity_score 100\n"), std::string::npos) << m;
  EXPECT_NE(m.find("\ncorvane_findings{severity=\"AVISO\"} 0\n"), std::string::npos);
  EXPECT_EQ(m.find("corvane_ping_"), std::string::npos);
  EXPECT_EQ(m.find("corvane_download_"), std::string::npos);
}

// The gateway is also the DNS server on most home networks: the same target
// pinged twice must not give a duplicate series, which would make the
// textfile collector drop the whole file.
TEST(Metrics, RepeatedTargetKeepsItsFirstSeries) {
  DiagData d;
  PingResult p;
  p.Target = "192.168.0.1";
  p.Sent = p.Recv = 20;
  p.AvgMs = 2;
  d.Pings = {p, p};
  d.Pings[1].AvgMs = 9;
  const std::string m = metricsOf(d);
  expectWellFormed(m);
  EXPECT_NE(m.find("corvane_ping_rtt_seconds{target=\"192.168.0.1\",stat=\"avg\"} 0.002\n"), std::string::npos);
  EXPECT_EQ(m.find("0.009"), std::string::npos);
}

TEST(Metrics, HostileLabelValuesCannotForgeLines) {
  const std::string payloads[] = {"\"} 1\nforged_metric 1\n# TYPE forged_metric counter\n", "\\\"\\n", "x\xff\"y"};
  for (const auto& p : payloads) {
    DiagData d = testutil::richRecord(p);
    for (auto& r : d.Pings) r.Target += p;
    for (auto& r : d.DNS) r.Domain += p;
    const std::string m = metricsOf(d);
    SCOPED_TRACE(p);
    expectWellFormed(m);
    EXPECT_EQ(m.find("\nforged_metric"), std::string::npos);
  }
}

TEST(Metrics, ScheduleSampleIsNumbered) {
  MetricsRun run;
  run.sample = 3;
  run.samples = 8;
  const std::string m = metricsOf(DiagData{}, run);
  EXPECT_NE(m.find("\ncorvane_schedule_sample 3\n"), std::string::npos);
  EXPECT_NE(m.find("\ncorvane_schedule_samples 8\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
