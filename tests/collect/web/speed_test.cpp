#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/http.h"
#include "base/text.h"
#include "collect/web/ookla.h"
#include "collect/web/speed.h"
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

// A speed-test server on loopback: "/__down" streams its body ("bytes=N"
// of the query when `total` is kAsAsked, else `total` bytes, -1: no length,
// endless until the client leaves); "/__up" reads the request body and
// discards it (and answers 200, or the status set). Keep-alive, one thread
// per connection. `breakAfter` >= 0 cuts a connection after that many body
// bytes; `pace` > 0 sends and reads at most that many bytes per second per
// connection, behind a small receive buffer, as a slow line would.
constexpr long long kAsAsked = -2;

class DownloadServer {
 public:
  explicit DownloadServer(long long total = kAsAsked, long long breakAfter = -1, long long pace = 0)
      : total_(total), breakAfter_(breakAfter), pace_(pace) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (pace_ > 0) {
      // Small enough that the window opens read by read: acknowledgements
      // then follow the reading, as they follow a slow line.
      int small = 16 * 1024;
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
    listen(fd_, 64);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~DownloadServer() {
    stop_ = true;
    thread_.join();
    {
      std::lock_guard<std::mutex> l(mu_);
      for (int c : open_) shutdown(c, SHUT_RDWR);
    }
    for (auto& w : workers_) w.join();
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/__down?bytes=10000000"; }
  int connections() const { return conns_; }
  void answerUploadsWith(int status) { upStatus_ = status; }
  long long uploaded() const { return uploaded_; }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> l(mu_);
    return seen_;
  }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++conns_;
      std::lock_guard<std::mutex> l(mu_);
      open_.push_back(c);
      workers_.emplace_back([this, c] {
        serve(c);
        std::lock_guard<std::mutex> g(mu_);
        open_.erase(std::find(open_.begin(), open_.end(), c));
        close(c);
      });
    }
  }
  // Waits so that `done` bytes take at least done/pace seconds from `t0`.
  void pace(std::chrono::steady_clock::time_point t0, long long done) const {
    if (pace_ <= 0) return;
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(done * 1000000 / pace_));
  }
  void serve(int c) {
    std::string buf;
    long long carried = 0;  // body bytes sent on this connection
    char tmp[16384];
    while (!stop_) {
      size_t end;
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = read(c, tmp, sizeof tmp);
        if (n <= 0) return;
        buf.append(tmp, static_cast<size_t>(n));
      }
      std::string head = buf.substr(0, end);
      buf.erase(0, end + 4);
      {
        std::lock_guard<std::mutex> l(mu_);
        seen_.push_back(head);
      }
      std::string lower = toLower(head);
      if (startsWith(head, "POST")) {
        long long want = 0;
        if (auto p = lower.find("content-length:"); p != std::string::npos) want = std::atoll(lower.c_str() + p + 15);
        long long got = std::min<long long>(want, static_cast<long long>(buf.size()));
        buf.erase(0, static_cast<size_t>(got));
        auto t0 = std::chrono::steady_clock::now();
        while (got < want) {
          pace(t0, got);
          ssize_t n = read(c, tmp, static_cast<size_t>(std::min<long long>(sizeof tmp, want - got)));
          if (n <= 0) return;
          got += n;
          uploaded_ += n;
        }
        std::string ok = upStatus_ == 200 ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
                                          : "HTTP/1.1 " + std::to_string(upStatus_.load()) + " No\r\nContent-Length: 0\r\n\r\n";
        if (send(c, ok.data(), ok.size(), MSG_NOSIGNAL) < 0) return;
        continue;
      }
      long long total = total_;
      if (total == kAsAsked) {
        auto q = head.find("bytes=");
        total = q == std::string::npos ? 0 : std::atoll(head.c_str() + q + 6);
      }
      std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
      if (total >= 0) out += "Content-Length: " + std::to_string(total) + "\r\n";
      out += "\r\n";
      if (send(c, out.data(), out.size(), MSG_NOSIGNAL) < 0) return;
      static const std::string chunk(64 * 1024, 'z');
      long long sent = 0;
      auto t0 = std::chrono::steady_clock::now();
      while (!stop_ && (total < 0 || sent < total)) {
        long long want = pace_ > 0 ? 8192 : static_cast<long long>(chunk.size());
        if (total >= 0) want = std::min(want, total - sent);
        if (breakAfter_ >= 0) want = std::min(want, breakAfter_ - carried);
        if (want <= 0) return;  // cut: the connection closes mid-body
        pace(t0, sent);
        ssize_t n = send(c, chunk.data(), static_cast<size_t>(want), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
        carried += n;
      }
      if (total < 0) return;
    }
  }

  long long total_, breakAfter_, pace_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> conns_{0};
  std::atomic<long long> uploaded_{0};
  std::atomic<int> upStatus_{200};
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::vector<std::string> seen_;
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
    o.cloudflare.maxBytes = 0;  // loopback would carry any cap before a rate settles
    o.regions = {};
    auto r = runSpeedTest(o);
    EXPECT_EQ(r.Source, "cloudflare") << body;
    EXPECT_EQ(r.Error, "") << body;  // the CLI's error is not kept
    EXPECT_GT(r.DownloadMbps, 0) << body;
    EXPECT_EQ(r.ServerName, "127.0.0.1");
    EXPECT_GE(dl.connections(), 1);
  }
}

// ---------------------------------------------------------- the download

TEST(SpeedCloudflare, DownloadFiguresAndBrokenReads) {
  // A cut connection ends its stream; the figure comes from what arrived as
  // long as there was time to see a rate (no fixed byte threshold: a slow
  // line moves few bytes and still has a rate).
  struct Case {
    const char* name;
    long long breakAfter, pace;
    bool wantError;
    double wantMbps;  // 0: any positive figure
  } cases[] = {{"Complete", -1, 0, false, 0},
               {"CutFastAfter300KB", 300000, 0, true, 0},
               {"CutSlowAfter300KB", 300000, 200000, false, 6.4}};
  for (const auto& c : cases) {
    DownloadServer dl(kAsAsked, c.breakAfter, c.pace);
    CloudflareOptions o;
    o.url = dl.url();
    o.maxBytes = 0;  // loopback would carry any cap before a rate settles
    o.phaseLimit = 2s;
    o.upload = false;
    auto r = runCloudflareFallback(o);
    EXPECT_EQ(r.Source, "cloudflare");
    if (c.wantError) {
      EXPECT_TRUE(startsWith(r.Error, "cloudflare read: ")) << c.name << ": " << r.Error;
      EXPECT_EQ(r.DownloadMbps, 0);
      EXPECT_EQ(r.ServerName, "");
    } else {
      EXPECT_EQ(r.Error, "") << c.name;
      EXPECT_GT(r.DownloadMbps, 0) << c.name;
      if (c.wantMbps > 0) {
        EXPECT_NEAR(r.DownloadMbps, c.wantMbps, c.wantMbps * 0.3) << c.name;
      }
      EXPECT_EQ(r.ServerName, "127.0.0.1");
      EXPECT_EQ(r.Streams, 4);
      EXPECT_EQ(r.Method, "parallel-steady-state");
    }
    EXPECT_EQ(r.UploadMbps, 0);
    EXPECT_EQ(r.PingMs, 0);
  }
}

TEST(SpeedCloudflare, WarmedConnectionsAreReused) {
  // Four streams and the latency probe each open one connection in the
  // warm-up; every later transfer runs on those.
  DownloadServer dl;
  CloudflareOptions o;
  o.url = dl.url();
  o.phaseLimit = 1s;
  o.upload = false;
  o.maxBytes = 0;  // no cap: loopback goes on to further transfers
  auto r = runCloudflareFallback(o);
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(dl.connections(), 5);
  size_t downloads = 0;
  for (const auto& h : dl.requests())
    if (startsWith(h, "GET /__down?bytes=") && !startsWith(h, "GET /__down?bytes=0 ")) ++downloads;
  EXPECT_GT(downloads, 4u);  // more transfers than connections
  EXPECT_GT(r.IdleLatencyMs, 0);
}

// The data cap: each of the four streams asks for its share of half the
// cap per direction, in one request, and nothing more; the phase ends when
// the shares are carried, with a figure.
TEST(SpeedCloudflare, TheCapBoundsWhatEachStreamAsksFor) {
  DownloadServer dl(kAsAsked, -1, 1000000);  // 1 MB/s per connection: a second per share
  CloudflareOptions o;
  o.url = dl.url();
  o.phaseLimit = 2500ms;
  o.maxBytes = 8000000;  // 4 MB each way, 1 MB per stream
  auto r = runCloudflareFallback(o);
  ASSERT_EQ(r.Error, "");
  long long asked = 0;
  int transfers = 0;
  for (const auto& h : dl.requests()) {
    if (!startsWith(h, "GET /__down?bytes=") || startsWith(h, "GET /__down?bytes=0 ")) continue;
    EXPECT_TRUE(startsWith(h, "GET /__down?bytes=1000000 ")) << h.substr(0, 40);
    asked += std::atoll(h.c_str() + 18);
    ++transfers;
  }
  EXPECT_EQ(transfers, 4);
  EXPECT_EQ(asked, 4000000);
  EXPECT_GT(r.DownloadMbps, 0);
  // What the kernel counted: the bodies and the answers' headers.
  EXPECT_LE(r.DownloadBytes, 4000000 + 4 * 1024);
  EXPECT_GT(r.DownloadBytes, 0);
  // The upload: what arrived from the capped bodies, and the four small
  // probes of the warm-up.
  EXPECT_LE(dl.uploaded(), 4000000 + 4 * 1024);
  EXPECT_GT(r.UploadMbps, 0);

  // A cap carried before any rate could be read says so, and how to mend it.
  DownloadServer fast;
  o.url = fast.url();
  o.maxBytes = 1000000;
  r = runCloudflareFallback(o);
  EXPECT_EQ(r.Error, "cloudflare read: the data cap (1 MB) was carried before a rate could be read; "
                     "raise -speed-max-mb");
  EXPECT_EQ(r.DownloadMbps, 0);
}

TEST(SpeedCloudflare, ASlowLineGetsItsRateWithinTheBound) {
  // 4 x 150,000 bytes/s = 4.8 Mbit/s; ten million bytes per stream would
  // take over a minute.
  DownloadServer dl(kAsAsked, -1, 150000);
  CloudflareOptions o;
  o.url = dl.url();
  o.phaseLimit = 2s;
  o.upload = false;
  auto t0 = std::chrono::steady_clock::now();
  auto r = runCloudflareFallback(o);
  auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(r.Error, "");
  EXPECT_NEAR(r.DownloadMbps, 4.8, 4.8 * 0.25);
  EXPECT_LT(r.DownloadBytes, 4 * 1000000);
  EXPECT_LT(took, 8s);
}

// The gzip form of `n` zero bytes, made by the system's gzip.
std::string gzipZeros(long long n) {
  static std::map<long long, std::string> cache;
  static std::mutex mu;
  std::lock_guard<std::mutex> l(mu);
  if (auto it = cache.find(n); it != cache.end()) return it->second;
  std::string cmd = "head -c " + std::to_string(n) + " /dev/zero | gzip -c -1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[65536];
  size_t k;
  while (p && (k = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
  if (p) pclose(p);
  return cache[n] = out;
}

TEST(SpeedCloudflare, CountsTheBytesOnTheWireFromACompressingServer) {
  // This server compresses whatever the client asks for: the link carried
  // the compressed bytes, and those are what a throughput test counts.
  HttpServer s([](const HttpRequest& q) {
    auto at = q.target.find("bytes=");
    long long n = at == std::string::npos ? 0 : std::atoll(q.target.c_str() + at + 6);
    n = std::min<long long>(n, 16 << 20);  // keeps the test's own gzip work small
    return HttpReply{200, "", {{"Content-Encoding", "gzip"}}, gzipZeros(n)};
  });
  CloudflareOptions o;
  o.url = s.url("/__down?bytes=10000000");
  o.phaseLimit = 1s;
  o.upload = false;
  auto r = runCloudflareFallback(o);
  ASSERT_EQ(r.Error, "");
  long long wire = 0, decoded = 0;
  for (const auto& q : s.requests()) {
    EXPECT_EQ(q.header("Accept-Encoding"), "identity") << q.target;
    auto at = q.target.find("bytes=");
    long long n = std::min<long long>(std::atoll(q.target.c_str() + at + 6), 16 << 20);
    if (n == 0) continue;  // warm-up and latency probes are not counted
    wire += static_cast<long long>(gzipZeros(n).size());
    decoded += n;
  }
  EXPECT_GT(r.DownloadBytes, 0);
  EXPECT_LE(r.DownloadBytes, wire);
  EXPECT_LT(r.DownloadBytes * 20, decoded);
}

TEST(SpeedCloudflare, UploadGoesToTheUpEndpointAndCountsWhatArrived) {
  // The server reads 4 x 100,000 bytes/s behind a small receive buffer:
  // 3.2 Mbit/s. Counting what the client handed to its kernel would see
  // megabytes of socket buffers fill at loopback speed first.
  DownloadServer dl(kAsAsked, -1, 100000);
  CloudflareOptions o;
  o.url = dl.url();
  o.phaseLimit = 2500ms;
  auto r = runCloudflareFallback(o);
  ASSERT_EQ(r.Error, "");
  EXPECT_NEAR(r.UploadMbps, 3.2, 3.2 * 0.3);
  EXPECT_GT(r.UploadBytes, 0);
  // What the server's kernel acknowledged: read, or waiting in its small
  // receive buffers (at most twice the size asked for, per connection).
  EXPECT_LE(r.UploadBytes, dl.uploaded() + 4 * 2 * 16 * 1024 + 4 * 1024);
  bool posted = false;
  for (const auto& h : dl.requests()) posted = posted || startsWith(h, "POST /__up ");
  EXPECT_TRUE(posted);
}

TEST(SpeedCloudflare, ARefusedUploadIsNoFigureAndNoUploadPhase) {
  // The upload endpoint is tried with a small body before the clock runs:
  // a long upload is cut at the phase's end, before any answer could come,
  // so a refusal must be seen first.
  DownloadServer dl;
  dl.answerUploadsWith(404);
  CloudflareOptions o;
  o.url = dl.url();
  o.phaseLimit = 1s;
  o.maxBytes = 0;  // loopback would carry any cap before a rate settles
  auto r = runCloudflareFallback(o);
  ASSERT_EQ(r.Error, "");
  EXPECT_GT(r.DownloadMbps, 0);
  EXPECT_EQ(r.UploadMbps, 0);
  EXPECT_EQ(r.UploadBytes, 0);
  int posts = 0;
  for (const auto& h : dl.requests())
    if (startsWith(h, "POST /__up ")) {
      ++posts;
      EXPECT_NE(toLower(h).find("content-length: 1024"), std::string::npos) << h;
    }
  EXPECT_EQ(posts, o.streams);
}

TEST(SpeedSection, MeasurementLinesFollowTheRegionLatency) {
  SpeedResult r;
  r.Source = "cloudflare";
  r.DownloadMbps = 94.5;
  r.UploadMbps = 18.25;
  r.ServerName = "speed.cloudflare.com";
  r.RegionLatency = {{"br-sao-paulo", "https://s3.sa-east-1.amazonaws.com/", 18, true}};
  r.IdleLatencyMs = 12;
  r.LoadedLatencyMs = 95.5;
  r.BufferbloatGrade = "C";
  r.Streams = 4;
  r.DownloadBytes = 35400000;
  r.UploadBytes = 6800000;
  r.Method = "parallel-steady-state";
  txtFormatter f;
  writeSpeedSection(f, r);
  std::string out = f.result();
  auto region = out.find("br-sao-paulo");
  auto method = out.find("4 conexões paralelas, taxa em regime (rampa descartada)");
  ASSERT_NE(region, std::string::npos);
  ASSERT_NE(method, std::string::npos);
  EXPECT_LT(region, method);
  EXPECT_NE(out.find("Upload"), std::string::npos);
  EXPECT_NE(out.find("35.4 MB baixados, 6.8 MB enviados"), std::string::npos) << out;
  EXPECT_NE(out.find("96 ms (+84 ms)"), std::string::npos) << out;
  EXPECT_NE(out.find("nota C"), std::string::npos);
  // The Ookla figures carry none of it.
  SpeedResult ookla;
  ookla.Source = "ookla";
  txtFormatter g;
  writeSpeedSection(g, ookla);
  EXPECT_EQ(g.result().find("Medição"), std::string::npos);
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
