#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/text.h"
#include "collect/web.h"
#include "report/formatter.h"
#include "report/sections.h"
#include "support/http_server.h"
#include "support/raw_http_server.h"

namespace corvane {

using namespace std::chrono_literals;
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

// A download server that streams its body instead of building it: `total`
// bytes announced (-1: no length, endless until the client leaves), the
// connection cut after `breakAfter` bytes when that is >= 0.
class DownloadServer {
 public:
  DownloadServer(long long total, long long breakAfter = -1) : total_(total), breakAfter_(breakAfter) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
    listen(fd_, 16);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~DownloadServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/__down?bytes=10000000"; }
  int connections() const { return conns_; }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++conns_;
      serve(c);
      close(c);
    }
  }
  void serve(int c) {
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) return;
      req.append(buf, static_cast<size_t>(n));
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (total_ >= 0) head += "Content-Length: " + std::to_string(total_) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (send(c, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
    static const std::string chunk(64 * 1024, 'z');
    long long sent = 0;
    while (!stop_) {
      long long want = static_cast<long long>(chunk.size());
      if (total_ >= 0) want = std::min(want, total_ - sent);
      if (breakAfter_ >= 0) want = std::min(want, breakAfter_ - sent);
      if (want <= 0) break;
      ssize_t n = send(c, chunk.data(), static_cast<size_t>(want), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
  }

  long long total_, breakAfter_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> conns_{0};
  std::thread thread_;
};

class ScopedPath {
 public:
  ScopedPath() {
    char tmpl[] = "/tmp/corvane-speed-XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_ + ":" + old_).c_str(), 1);
  }
  ~ScopedPath() {
    setenv("PATH", old_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void script(const std::string& name, const std::string& body) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    chmod(p.c_str(), 0755);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, old_;
};

// ------------------------------------------------------------ Ookla JSON

const char* kOoklaGood =
    R"({"type":"result","ping":{"jitter":0.5,"latency":12.25},"download":{"bandwidth":12500000,"bytes":1},)"
    R"("upload":{"bandwidth":2500000},"isp":"Operadora X","server":{"id":1,"name":"Vivo","location":"São Paulo"},)"
    R"("result":{"id":"abc","url":"https://www.speedtest.net/result/c/abc"}})";

struct OoklaCase {
  const char* name;
  std::string out;
  bool ok;
};

class SpeedOoklaParse : public ::testing::TestWithParam<OoklaCase> {};

TEST_P(SpeedOoklaParse, DecodesOnlyWellTypedResults) {
  const auto& c = GetParam();
  SpeedResult r;
  std::string err = parseOoklaOutput(c.out, r);
  EXPECT_EQ(err.empty(), c.ok) << err;
  if (!c.ok) {
    EXPECT_EQ(r.DownloadMbps, 0);
    EXPECT_EQ(r.ServerName, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedOoklaParse,
    ::testing::Values(OoklaCase{"Good", kOoklaGood, true}, OoklaCase{"Empty object", "{}", true},
                      OoklaCase{"TrailingNewline", std::string(kOoklaGood) + "\n", true},
                      OoklaCase{"FloatBandwidth", R"({"download":{"bandwidth":1.5}})", false},
                      OoklaCase{"StringLatency", R"({"ping":{"latency":"12"}})", false},
                      OoklaCase{"ServerString", R"({"server":"x"})", false},
                      OoklaCase{"IspNumber", R"({"isp":7})", false},
                      OoklaCase{"TwoObjects", "{} {}", false}, OoklaCase{"Array", "[]", false},
                      OoklaCase{"Blank", "", false}, OoklaCase{"Text", "Speedtest by Ookla", false},
                      OoklaCase{"HugeBandwidth", R"({"download":{"bandwidth":99999999999999999999}})", false}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (auto& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(SpeedOoklaFigures, FromAGoodResult) {
  SpeedResult r;
  ASSERT_EQ(parseOoklaOutput(kOoklaGood, r), "");
  EXPECT_DOUBLE_EQ(r.DownloadMbps, 100.0);
  EXPECT_DOUBLE_EQ(r.UploadMbps, 20.0);
  EXPECT_DOUBLE_EQ(r.PingMs, 12.25);
  EXPECT_EQ(r.ISP, "Operadora X");
  EXPECT_EQ(r.ServerName, "Vivo, São Paulo");
  EXPECT_EQ(r.ResultURL, "https://www.speedtest.net/result/c/abc");
}

// -------------------------------------------------------- the CLI runner

TEST(SpeedOokla, FakeCLIOnPath) {
  ScopedPath path;
  // Warnings on standard error do not spoil the JSON on standard output.
  path.script("speedtest", "echo 'aviso' >&2\nprintf '%s\\n' '" + std::string(kOoklaGood) + "'");
  DownloadServer dl(1000);
  SpeedOptions o;
  o.cloudflare.url = dl.url();
  o.regions = {};
  auto r = runSpeedTest(o);
  EXPECT_EQ(r.Source, "ookla");
  EXPECT_EQ(r.Error, "");
  EXPECT_DOUBLE_EQ(r.DownloadMbps, 100.0);
  EXPECT_EQ(dl.connections(), 0);  // no fallback
}

TEST(SpeedOokla, ArgumentsAndErrors) {
  ScopedPath path;
  path.script("args", "echo \"$@\" > " + path.dir() + "/seen; echo '{}'");
  path.script("bad", "echo 'not json'");
  path.script("fails", "echo '{}'; exit 3");
  path.script("hangs", "exec sleep 30");
  auto ok = runOokla(path.dir() + "/args");
  EXPECT_EQ(ok.Error, "");
  std::ifstream seen(path.dir() + "/seen");
  std::string line;
  std::getline(seen, line);
  EXPECT_EQ(line, "--format=json --accept-license --accept-gdpr");
  EXPECT_TRUE(startsWith(runOokla(path.dir() + "/bad").Error, "ookla json: "));
  EXPECT_EQ(runOokla(path.dir() + "/fails").Error, "ookla exec: exit status 3");
  EXPECT_EQ(runOokla(path.dir() + "/hangs", 1s).Error, "ookla exec: signal: killed");
}

TEST(SpeedOokla, FailingCLIFallsBackToTheDownload) {
  for (const char* body : {"echo 'not json'", "exit 1", "exec sleep 30"}) {
    ScopedPath path;
    path.script("speedtest", body);
    DownloadServer dl(2000000);
    SpeedOptions o;
    o.ooklaLimit = 1s;
    o.cloudflare.url = dl.url();
    o.regions = {};
    auto r = runSpeedTest(o);
    EXPECT_EQ(r.Source, "cloudflare") << body;
    EXPECT_EQ(r.Error, "") << body;  // the CLI's error is not kept
    EXPECT_GT(r.DownloadMbps, 0) << body;
    EXPECT_EQ(r.ServerName, "127.0.0.1");
    EXPECT_EQ(dl.connections(), 2);  // warm-up and timed download
  }
}

// ---------------------------------------------------------- the download

TEST(SpeedCloudflare, DownloadFiguresAndBrokenReads) {
  struct Case {
    const char* name;
    long long total, breakAfter;
    bool wantError;
  } cases[] = {{"Complete", 10000000, -1, false},
               {"BrokenAfter6MB", 10000000, 6000000, false},
               {"BrokenAfter4MB", 10000000, 4000000, true}};
  for (const auto& c : cases) {
    DownloadServer dl(c.total, c.breakAfter);
    CloudflareOptions o;
    o.url = dl.url();
    auto r = runCloudflareFallback(o);
    EXPECT_EQ(r.Source, "cloudflare");
    if (c.wantError) {
      EXPECT_TRUE(startsWith(r.Error, "cloudflare read: ")) << c.name << ": " << r.Error;
      EXPECT_EQ(r.DownloadMbps, 0);
      EXPECT_EQ(r.ServerName, "");
    } else {
      EXPECT_EQ(r.Error, "") << c.name;
      EXPECT_GT(r.DownloadMbps, 0) << c.name;
      EXPECT_EQ(r.ServerName, "127.0.0.1");
    }
    EXPECT_EQ(r.UploadMbps, 0);
    EXPECT_EQ(r.PingMs, 0);
  }
}

TEST(SpeedCloudflare, EndlessBodyIsBoundedByTheRequestLimit) {
  DownloadServer dl(-1);
  CloudflareOptions o;
  o.url = dl.url();
  o.timeout = 1s;
  auto r = runCloudflareFallback(o);
  // Far more than 5,000,000 bytes arrive on loopback within the limit, so
  // the cut-off read still yields a figure.
  EXPECT_EQ(r.Error, "");
  EXPECT_GT(r.DownloadMbps, 40);
}

TEST(SpeedCloudflare, NoServiceIsADownloadError) {
  int port;
  {
    HttpServer s([](const HttpRequest&) { return HttpReply{}; });
    port = s.port();
  }
  CloudflareOptions o;
  o.url = "http://127.0.0.1:" + std::to_string(port) + "/__down?bytes=10000000";
  auto r = runCloudflareFallback(o);
  EXPECT_TRUE(startsWith(r.Error, "cloudflare download: ")) << r.Error;
  txtFormatter f;
  writeSpeedSection(f, r);
  EXPECT_EQ(f.result(), "\n" + std::string(70, '=') + "\n  VELOCIDADE\n" + std::string(70, '=') + "\n  Erro: " +
                            r.Error + "\n");
}

TEST(SpeedCloudflare, ErrorPageIsNoMeasurement) {
  HttpServer s([](const HttpRequest&) { return HttpReply{503, "", {}, "indisponível"}; });
  CloudflareOptions o;
  o.url = s.url("/__down?bytes=10000000");
  auto r = runCloudflareFallback(o);
  EXPECT_EQ(r.Error, "cloudflare download: unexpected status 503 Service Unavailable");
  EXPECT_EQ(r.DownloadMbps, 0);
}

// ------------------------------------------------------- region latency

TEST(SpeedRegions, StatusBelow500IsOK) {
  HttpServer notFound([](const HttpRequest&) { return HttpReply{404, "", {}, ""}; });
  HttpServer broken([](const HttpRequest&) { return HttpReply{503, "", {}, ""}; });
  int closed;
  {
    HttpServer s([](const HttpRequest&) { return HttpReply{}; });
    closed = s.port();
  }
  std::vector<RegionTarget> targets = {{"br-sao-paulo", notFound.url("/")},
                                       {"us-east-1", broken.url("/")},
                                       {"eu-west-1", "http://127.0.0.1:" + std::to_string(closed) + "/"}};
  auto l = MeasureRegionLatency(targets, 2s);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].Region, "br-sao-paulo");
  EXPECT_EQ(l[0].Endpoint, notFound.url("/"));
  EXPECT_TRUE(l[0].OK);
  EXPECT_FALSE(l[1].OK);
  EXPECT_FALSE(l[2].OK);
  EXPECT_EQ(l[2].RTTMs, 0);
  EXPECT_EQ(l[2].Region, "eu-west-1");
  auto reqs = notFound.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "HEAD");
  EXPECT_EQ(reqs[0].header("User-Agent"), "ORVELTA-Corvane/2.7");
}

// A redirect loop or a head that never completes is no response: no time,
// not OK.
TEST(SpeedRegions, FailedExchangesAreNoResponse) {
  HttpServer loop([](const HttpRequest&) { return HttpReply{302, "", {{"Location", "/again"}}, ""}; });
  testing::RawHttpServer stall({{"HTTP/1.1 200 OK\r\n", 5000}});
  std::vector<RegionTarget> targets = {{"br-sao-paulo", loop.url("/")}, {"us-east-1", stall.url("/")}};
  auto l = MeasureRegionLatency(targets, 1s);
  ASSERT_EQ(l.size(), 2u);
  for (const auto& e : l) {
    EXPECT_FALSE(e.OK) << e.Region;
    EXPECT_EQ(e.RTTMs, 0) << e.Region;
  }
}

TEST(SpeedRegions, TableIsTheThreeS3Regions) {
  const auto& t = regionTargets();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].Region, "br-sao-paulo");
  EXPECT_EQ(t[0].Endpoint, "https://s3.sa-east-1.amazonaws.com/");
  EXPECT_EQ(t[1].Region, "us-east-1");
  EXPECT_EQ(t[2].Region, "eu-west-1");
  EXPECT_EQ(t[2].Endpoint, "https://s3.eu-west-1.amazonaws.com/");
}

TEST(SpeedRegions, MeasuredEvenWhenTheMethodFailed) {
  ScopedPath path;  // no speedtest here... unless installed: shadow it with a failing one
  path.script("speedtest", "exit 1");
  HttpServer region([](const HttpRequest&) { return HttpReply{200, "", {}, ""}; });
  SpeedOptions o;
  o.ooklaLimit = 5s;
  o.cloudflare.url = "http://127.0.0.1:1/__down";
  o.regions = {{"br-sao-paulo", region.url("/")}};
  auto r = runSpeedTest(o);
  EXPECT_EQ(r.Source, "cloudflare");
  EXPECT_TRUE(startsWith(r.Error, "cloudflare download: "));
  ASSERT_EQ(r.RegionLatency.size(), 1u);
  EXPECT_TRUE(r.RegionLatency[0].OK);
}

}  // namespace
}  // namespace corvane
