#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/options.h"
#include "cli/run_table.h"
#include "cli/tlsquick.h"

namespace corvane {
namespace {

TEST(ExitStatus, RunVerdictByLabel) {
  struct Case {
    std::optional<std::string> label;  // nullopt: the record has no score
    int want;
  };
  const Case cases[] = {
      {"OK", 0}, {"AVISO", 10}, {"ALERTA", 11}, {"CRITICO", 12}, {"", 13}, {"ok", 13}, {std::nullopt, 13},
  };
  for (const auto& c : cases) {
    DiagData d;
    if (c.label) {
      d.SeverityScore = SeverityScore{};
      d.SeverityScore->Label = *c.label;
    }
    EXPECT_EQ(exitStatusOfRun(d), c.want) << c.label.value_or("(no score)");
  }
}

// -tls -exit-code, through the quick mode itself with a fake audit: the
// grade and the chain's trust decide; an untrusted self-signed site that
// grades B is CRITICO, and a host with no grade is "not measured", not the
// option error 1.
TEST(ExitStatus, TLSQuickByGradeAndTrust) {
  struct Case {
    std::string grade;
    bool trusted;
    bool exitCode;
    int want;
  };
  const Case cases[] = {
      {"A+", true, true, 0},  {"A", true, true, 0},   {"B", true, true, 10},  {"C", true, true, 11},
      {"D", true, true, 11},  {"F", true, true, 12},  {"B", false, true, 12}, {"A", false, true, 12},
      {"", false, true, 13},
      // Without the option the usual statuses stay.
      {"B", false, false, 0}, {"", false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grade + (c.trusted ? " trusted" : " untrusted") + (c.exitCode ? " -exit-code" : ""));
    Collectors col;
    col.tlsAudit = [&](const std::string&, int) {
      TLSAuditResult r;
      r.Host = "localhost";
      r.Port = 8443;
      r.OverallGrade = c.grade;
      r.ChainTrusted = c.trusted;
      if (c.grade.empty()) r.Error = "dial tcp: connection refused";
      return r;
    };
    Options o;
    o.TLS = "localhost:8443";
    o.JSON = true;
    o.ExitCode = c.exitCode;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runTLSQuick(o, col);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.want);
  }
}

TEST(ExitStatus, OptionIsABooleanListedAfterTheOthers) {
  Options o;
  std::string err, diag;
  ASSERT_TRUE(parseOptions({"-exit-code", "-json"}, o, &err, &diag)) << err;
  EXPECT_TRUE(o.ExitCode);
  EXPECT_TRUE(o.JSON);
  const std::string u = usageText();
  EXPECT_LT(u.find("  -tls string\n"), u.find("  -exit-code\n    \tStatus de saída conforme o resultado: 0 OK, 10 AVISO"));
}

// -tls writes its section to -out, and the page and metrics of the audit
// beside it, as a whole run does.
TEST(ExitStatus, TLSQuickWritesOutHtmlAndMetrics) {
  char tmpl[] = "/tmp/corvane-tlsq-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  Collectors col;
  col.tlsAudit = [](const std::string&, int) {
    TLSAuditResult r;
    r.Host = "localhost";
    r.Port = 8443;
    r.OverallGrade = "A";
    r.ChainTrusted = true;
    return r;
  };
  Options o;
  o.TLS = "localhost:8443";
  o.Out = dir + "/tls.txt";
  o.HTML = dir + "/tls.html";
  o.Metrics = dir + "/tls.prom";
  o.ExitCode = true;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runTLSQuick(o, col);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(out, "Relatório salvo em: " + o.Out + "\nRelatório HTML salvo em: " + o.HTML +
                     "\nMétricas salvas em: " + o.Metrics + "\n");
  auto slurp = [](const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(slurp(o.Out).find("AUDITORIA TLS/SSL — localhost"), std::string::npos);
  EXPECT_NE(slurp(o.HTML).find("AUDITORIA TLS/SSL"), std::string::npos);
  EXPECT_NE(slurp(o.Metrics).find("corvane_tls_grade_info{host=\"localhost\",grade=\"A\"} 1"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane
