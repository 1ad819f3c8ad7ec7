#include "autoupdate/autoupdate.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "build_config.h"
#include "geoip/https_env.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

TEST(AutoUpdateVersion, SplitAndCompare) {
  struct Split {
    const char* v;
    std::array<long long, 3> want;
  };
  const Split splits[] = {
      {"4.0.0", {4, 0, 0}}, {"v4.0.0", {4, 0, 0}},   {"4.0", {4, 0, 0}},      {"4.1.0-beta", {4, 1, 0}},
      {"", {0, 0, 0}},      {"vv4.1", {0, 1, 0}},     {"4.x.7.9", {4, 0, 7}},  {"10.20.30.40", {10, 20, 30}},
      {"4..1", {4, 0, 1}},  {"+4.-1.2", {0, 0, 2}},   {" 4.1.0", {0, 1, 0}},   {"99999999999999999999.1", {0, 1, 0}},
      {"4.0.1-hotfix1", {4, 0, 1}}, {"4.2rc1.3", {4, 2, 3}},
  };
  for (const auto& s : splits) EXPECT_EQ(splitVersion(s.v), s.want) << s.v;

  struct Cmp {
    const char* a;
    const char* b;
    int want;
  };
  const Cmp cmps[] = {
      {"4.0.0", "4.0.1", -1}, {"4.0.0", "4.0.0", 0},  {"4.0.0", "3.9.9", 1},   {"4.9.0", "v4.10.0", -1},
      {"4.0.0", "4.1", -1},   {"4.0.0", "", 1},       {"5.0.0", "4.99.99", 1},
      // Pieces are read by their leading digits; a pre-release ranks below
      // its release and above the version before it.
      {"4.0.0", "4.0.0-rc1", 1},       {"4.1.0-beta", "4.1.0", -1}, {"4.0.0", "4.1.0-beta", -1},
      {"4.0.0", "4.0.1-hotfix1", -1},  {"4.0.1-hotfix1", "4.0.0", 1}, {"4.1.0-beta", "4.1.0-rc1", 0},
  };
  for (const auto& c : cmps) EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(AutoUpdateNotice, ExactText) {
  EXPECT_EQ(FormatNotice(std::nullopt), "");
  CheckResult none;
  none.LatestVersion = "9.9.9";
  EXPECT_EQ(FormatNotice(none), "");

  CheckResult r;
  r.UpdateAvailable = true;
  r.CurrentVersion = "4.0.0";
  r.LatestVersion = "4.1.0";
  const std::string rule(60, '=');
  std::string base = "\n" + rule + "\n  Corvane — Nova versão disponível\n" + rule +
                     "\n  Versão instalada: 4.0.0\n  Versão mais recente: 4.1.0\n";
  std::string tail = std::string("  Site: ") + build::kWebsite + "\n" + rule + "\n";
  EXPECT_EQ(FormatNotice(r), base + tail);
  r.Notes = "Correções";
  r.DownloadURL = "https://dl.example/x.zip";
  EXPECT_EQ(FormatNotice(r), base + "  Notas: Correções\n  Download: https://dl.example/x.zip\n" + tail);
}

TEST(AutoUpdateCheck, AgainstLoopbackReleaseServer) {
  testing::HttpsEnv env;
  struct Case {
    const char* name;
    HttpReply reply;
    bool update;
    const char* latest;
    const char* url;
    const char* errPrefix;  // "" = no error
  };
  const std::string manifest =
      R"({"latest":"4.0.1","build_id":"b77","released":"2026-12-01","notes":"Correções",)"
      R"("platforms":{"windows-amd64-cli":{"url":"https://dl.example/c.zip","sha256":"ab","size":123},)"
      R"("linux-amd64":{"url":"https://dl.example/l.tgz"}}})";
  const Case cases[] = {
      {"newer", {200, "", {}, manifest}, true, "4.0.1", "https://dl.example/c.zip", ""},
      {"same", {200, "", {}, R"({"latest":"4.0.0"})"}, false, "4.0.0", "", ""},
      {"older", {200, "", {}, R"({"latest":"3.9.9"})"}, false, "3.9.9", "", ""},
      {"numeric parts", {200, "", {}, R"({"latest":"v4.10.0"})"}, true, "v4.10.0", "", ""},
      {"no platform entry", {200, "", {}, R"({"latest":"4.1","platforms":{"other":{"url":"u"}}})"}, true, "4.1", "", ""},
      {"no latest", {200, "", {}, R"({"build_id":"x"})"}, false, "", "", ""},
      {"trailing bytes ignored", {200, "", {}, R"({"latest":"4.2.0"} garbage)"}, true, "4.2.0", "", ""},
      {"503", {503, "", {}, "down"}, false, "", "", "HTTP 503"},
      {"404 with JSON", {404, "", {}, R"({"latest":"9.0.0"})"}, false, "", "", "HTTP 404"},
      {"not JSON", {200, "", {}, "<html>oops</html>"}, false, "", "", "invalid character '<'"},
      {"empty body", {200, "", {}, ""}, false, "", "", "EOF"},
      {"cut short", {200, "", {}, R"({"latest":"4.)"}, false, "", "", "unexpected EOF"},
      {"wrong type", {200, "", {}, R"({"latest":401})"}, false, "", "", "json: cannot unmarshal number"},
      {"wrong platform type", {200, "", {}, R"({"latest":"5.0.0","platforms":{"p":{"size":"big"}}})"}, false, "", "",
       "json: cannot unmarshal string"},
      {"array", {200, "", {}, R"(["4.1.0"])"}, false, "", "", "json: cannot unmarshal array"},
  };
  for (const auto& c : cases) {
    HttpServer srv([&](const HttpRequest&) { return c.reply; }, env.tls());
    CheckResult r = autoupdate::checkAt(srv.url("/tools/corvane/version.json"), "4.0.0", "windows-amd64-cli",
                                        std::chrono::seconds(5));
    EXPECT_EQ(r.UpdateAvailable, c.update) << c.name;
    EXPECT_EQ(r.CurrentVersion, "4.0.0") << c.name;
    EXPECT_EQ(r.LatestVersion, c.latest) << c.name;
    EXPECT_EQ(r.DownloadURL, c.url) << c.name;
    if (*c.errPrefix) EXPECT_EQ(r.Error.rfind(c.errPrefix, 0), 0u) << c.name << ": " << r.Error;
    else EXPECT_EQ(r.Error, "") << c.name;
    // Only an available update produces text.
    EXPECT_EQ(FormatNotice(r).empty(), !c.update) << c.name;
    auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/tools/corvane/version.json");
  }
}

// The running build asks for the Linux entry; a manifest without one gives
// no Download line.
TEST(AutoUpdateCheck, DownloadOffersTheLinuxBuild) {
  testing::HttpsEnv env;
  EXPECT_STREQ(kPlatformKey, "linux-amd64-cli");
  struct Case {
    const char* name;
    const char* manifest;
    const char* url;
  } cases[] = {
      {"both builds",
       R"({"latest":"4.1.0","platforms":{"windows-amd64-cli":{"url":"https://dl.example/c.zip"},)"
       R"("linux-amd64-cli":{"url":"https://dl.example/c.tgz"}}})",
       "https://dl.example/c.tgz"},
      {"windows only", R"({"latest":"4.1.0","platforms":{"windows-amd64-cli":{"url":"https://dl.example/c.zip"}}})",
       ""},
  };
  for (const auto& c : cases) {
    HttpServer srv([&](const HttpRequest&) { return HttpReply{200, "", {}, c.manifest}; }, env.tls());
    CheckResult r = autoupdate::checkAt(srv.url("/tools/corvane/version.json"), "4.0.0", kPlatformKey,
                                        std::chrono::seconds(5));
    EXPECT_TRUE(r.UpdateAvailable) << c.name;
    EXPECT_EQ(r.DownloadURL, c.url) << c.name;
    EXPECT_EQ(FormatNotice(r).find("Download:") != std::string::npos, *c.url != 0) << c.name;
  }
}

TEST(AutoUpdateCheck, TransportFailuresAreRecordedNotThrown) {
  testing::HttpsEnv env;
  testing::SilentServer silent;
  CheckResult r = autoupdate::checkAt(silent.url("/tools/corvane/version.json"), "4.0.0", "windows-amd64-cli",
                                      std::chrono::milliseconds(300));
  EXPECT_FALSE(r.UpdateAvailable);
  EXPECT_NE(r.Error, "");
  r = autoupdate::checkAt(testing::closedURL(), "4.0.0", "windows-amd64-cli", std::chrono::seconds(5));
  EXPECT_FALSE(r.UpdateAvailable);
  EXPECT_NE(r.Error, "");
  // A server whose certificate is not trusted.
  testing::TestCA other;
  auto untrusted = other.issue({"127.0.0.1"});
  HttpServer srv([](const HttpRequest&) { return HttpReply{200, "", {}, R"({"latest":"9.0.0"})"}; }, &untrusted);
  r = autoupdate::checkAt(srv.url("/tools/corvane/version.json"), "4.0.0", "windows-amd64-cli", std::chrono::seconds(5));
  EXPECT_FALSE(r.UpdateAvailable);
  EXPECT_NE(r.Error, "");
  EXPECT_EQ(autoupdate::manifestURL(), std::string("https://") + build::kReleaseHost + "/tools/corvane/version.json");
}

// The program itself, without any network: the check fails and says nothing.
// The phone rule stops the program right after the check.
TEST(AutoUpdateCheck, StartUpIsSilentWithoutNetwork) {
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces";
  std::string cmd = std::string("unshare -rn ") + CORVANE_BINARY + " -send-zuq 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  EXPECT_EQ(out, "erro: -phone é obrigatório com -send-zuq\n");
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace corvane
