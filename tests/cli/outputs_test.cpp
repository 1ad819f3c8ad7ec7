#include "cli/outputs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/delivery_fixture.h"
#include "report/build.h"
#include "support/rich_record.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HttpReply;
using testing::HttpRequest;

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(OutputMode, JSONWinsOverStdoutWhichWinsOverTheFile) {
  struct Case {
    bool json, stdoutFlag;
    std::string out;
    OutputMode want;
  } cases[] = {
      {false, false, "", OutputMode::File},       {false, false, "r.txt", OutputMode::File},
      {false, true, "", OutputMode::Stdout},      {false, true, "r.txt", OutputMode::Stdout},
      {true, false, "r.txt", OutputMode::JSON},   {true, true, "r.txt", OutputMode::JSON},
  };
  for (const auto& c : cases) {
    Options o;
    o.JSON = c.json;
    o.Stdout = c.stdoutFlag;
    o.Out = c.out;
    EXPECT_EQ(outputModeOf(o), c.want) << c.json << c.stdoutFlag << c.out;
  }
}

// Every mode delivers the same way: its own output, then the outputs beside
// it, then the webhook with the finished record's score, then the closing
// line (not in JSON mode, whose standard output is the document).
class Deliver : public testing::MakerServersTest {
 protected:
  void SetUp() override {
    MakerServersTest::SetUp();
    char tmpl[] = "/tmp/corvane-deliver-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    record_ = testutil::richRecord();
    record_.MSPHealth.reset();
    FinishRecord(record_, MSPHealthCollector{});
    report_ = RenderReport(record_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    MakerServersTest::TearDown();
  }
  struct Out {
    int status;
    std::string out, err;
  };
  Out deliver(const Options& o) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Out r;
    r.status = deliverRun(o, record_, report_, MetricsRun{record_.GeneratedAt, std::chrono::seconds(3)});
    r.err = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  Options withWebhook() {
    Options o;
    o.SendZuq = true;
    o.Phone = "5511999990000";
    o.URL = "https://ana:segredo@www.exemplo.com.br";
    o.Metrics = dir_ + "/corvane.prom";
    o.Out = dir_ + "/relatorio.txt";
    return o;
  }

  std::string dir_;
  DiagData record_;
  std::string report_;
};

TEST_F(Deliver, EachModeWritesItsOutputThenTheExtrasThenTheWebhook) {
  const std::string zuq =
      "Enviando para zUQ...\nDiagnóstico enviado. zUQ entrará em contato pelo WhatsApp informado.\n";
  const std::string metricsLine = "Métricas salvas em: " + dir_ + "/corvane.prom\n";
  const std::string done = "[100%] Diagnóstico concluído.\n";
  const std::string saved = "Relatório salvo em: " + dir_ + "/relatorio.txt\n";
  struct Case {
    const char* name;
    bool json, stdoutFlag, quiet;
    std::string wantOut, wantErr;
    bool wantFile;
  };
  // Standard output carries the JSON document alone (a pipe into jq), and
  // with -quiet the report alone or nothing; the notices go to standard
  // error there.
  const Case cases[] = {
      {"json", true, false, false, toJSON(record_, 2) + "\n", metricsLine + zuq, false},
      {"stdout", false, true, false, report_ + "\n" + metricsLine + zuq + done, "", false},
      {"file", false, false, false, saved + metricsLine + zuq + done, "", true},
      {"stdout -quiet", false, true, true, report_ + "\n", metricsLine + zuq, false},
      {"file -quiet", false, false, true, "", saved + metricsLine + zuq, true},
      {"json -quiet", true, false, true, toJSON(record_, 2) + "\n", metricsLine + zuq, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& srv = serve([](const HttpRequest&) { return HttpReply{200, "", {}, "{}"}; });
    fs::remove(dir_ + "/relatorio.txt");
    fs::remove(dir_ + "/corvane.prom");
    Options o = withWebhook();
    o.JSON = c.json;
    o.Stdout = c.stdoutFlag;
    o.Quiet = c.quiet;
    Out r = deliver(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.wantErr);
    EXPECT_EQ(r.out, c.wantOut);
    EXPECT_EQ(fs::exists(dir_ + "/relatorio.txt"), c.wantFile);
    if (c.wantFile) {
      EXPECT_EQ(readFile(dir_ + "/relatorio.txt"), report_);
    }
    EXPECT_NE(readFile(dir_ + "/corvane.prom").find("corvane_severity_score"), std::string::npos);
    auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    auto j = nlohmann::json::parse(reqs[0].body);
    EXPECT_EQ(j["report"], report_);
    EXPECT_EQ(j["url"], "https://ana:***@www.exemplo.com.br");
    EXPECT_EQ(j["severity_score"], record_.SeverityScore->Total);
    EXPECT_EQ(j["nome"], record_.Nome);
  }
}

// A late failure (the folder vanished during the run, a full disk) is told,
// and the report follows on standard output instead of being lost.
TEST_F(Deliver, UnwritableReportFileStopsBeforeTheExtrasAndTheWebhook) {
  auto& srv = serve([](const HttpRequest&) { return HttpReply{200, "", {}, "{}"}; });
  Options o = withWebhook();
  o.Out = dir_ + "/missing/relatorio.txt";
  Out r = deliver(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("salvar arquivo: ")) << r.err;
  EXPECT_NE(r.err.find(o.Out), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("O relatório segue na saída padrão.\n")) << r.err;
  EXPECT_EQ(r.out, report_ + "\n");
  EXPECT_FALSE(fs::exists(o.Metrics));
  EXPECT_TRUE(srv.requests().empty());
}

// Each file the command line will write is tried before the run, in the
// modes that write it; what a mode ignores is not tried.
TEST_F(Deliver, DestinationsAreTriedBeforeTheRun) {
  const std::string missing = dir_ + "/missing/x";
  struct Case {
    const char* name;
    std::function<void(Options&)> set;
    std::string want;  // "" = accepted
  };
  const Case cases[] = {
      {"writable folder", [&](Options& o) { o.Out = dir_ + "/r.txt"; o.HTML = dir_ + "/r.html"; }, ""},
      {"missing -out folder", [&](Options& o) { o.Out = missing; },
       "-out " + missing + ": open " + missing + ": no such file or directory"},
      {"-out is a folder", [&](Options& o) { o.Out = dir_; }, "-out " + dir_ + ": open " + dir_ + ": is a directory"},
      {"-out ignored by -stdout", [&](Options& o) { o.Out = missing; o.Stdout = true; }, ""},
      {"-out ignored by -json", [&](Options& o) { o.Out = missing; o.JSON = true; }, ""},
      {"-html in json mode", [&](Options& o) { o.JSON = true; o.HTML = missing; },
       "-html " + missing + ": open " + missing + ": no such file or directory"},
      {"-html ignored by a schedule", [&](Options& o) { o.ScheduleHours = 2; o.HTML = missing; }, ""},
      {"-metrics of a schedule", [&](Options& o) { o.ScheduleHours = 2; o.Metrics = missing; },
       "-metrics " + missing + ": open " + missing + ": no such file or directory"},
      {"-tls writes -out in text", [&](Options& o) { o.TLS = "h"; o.Out = missing; },
       "-out " + missing + ": open " + missing + ": no such file or directory"},
      {"-tls -json ignores -out", [&](Options& o) { o.TLS = "h"; o.JSON = true; o.Out = missing; }, ""},
      {"a device", [&](Options& o) { o.Out = "/dev/null"; o.Metrics = "/dev/null"; }, ""},
  };
  for (const auto& c : cases) {
    Options o;
    o.Out = dir_ + "/default.txt";
    c.set(o);
    EXPECT_EQ(checkDestinations(o), c.want) << c.name;
  }
  // Trying leaves nothing behind.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left[0];
}

}  // namespace
}  // namespace corvane
