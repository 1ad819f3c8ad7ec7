#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "cli/delivery.h"
#include "cli/timeout.h"
#include "report/build.h"
#include "cli/report_run.h"
#include "support/http_server.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Samples run against a fake clock that only the collectors and the sleep
// move, in a fixed zone three hours west of UTC.
class Schedule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) oldTZ_ = tz;
    setenv("TZ", "<-03>3", 1);
    tzset();
    char tmpl[] = "/tmp/corvane-schedule-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    tmp_ = tmpl;

    // 2026-03-10 14:05:09.250 local.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 10;
    tm.tm_hour = 17;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    start_ = std::chrono::system_clock::from_time_t(timegm(&tm)) + milliseconds(250);
    clock_ = start_;

    net_.DefaultGateway = "192.168.0.1";
    net_.DNSServers = {"192.168.0.1", "8.8.8.8"};
    net_.PrimaryAdapter = "eth0";
    sys_.Hostname = "ws01";
    PingResult p;
    p.Target = "gateway";
    pings_ = {p};
    DnsResult dr;
    dr.Domain = "outlook.office365.com";
    dns_ = {dr};
    url_.URL = "https://www.exemplo.com.br";

    env_.now = [this] { return clock_; };
    env_.sleep = [this](Duration d) {
      sleeps_.push_back(d);
      clock_ += d;
    };
    env_.collect.ensureDB = [this] { ++ensureCalls_; };
    env_.collect.sysInfo = [this](std::string*) { return sys_; };
    env_.collect.netInfo = [this](std::string*) { return net_; };
    env_.collect.pings = [this](const std::string& gw, const std::vector<std::string>& dns) {
      pingArgs_.push_back(gw + " " + join(dns, ","));
      clock_ += sampleTakes_;  // the bulk of a sample's time
      return pings_;
    };
    env_.collect.dns = [this] { return dns_; };
    // The gateway checks of each sample's report, without touching the
    // gateway: a stand-in that reports it silent.
    env_.mspHealth = [](const std::optional<NetInfo>& net) {
      MSPHealth m;
      m.DefaultGateway = net ? net->DefaultGateway : "";
      return m;
    };
    env_.collect.urlTest = [this](const std::string& u, bool psi) {
      urlArgs_.push_back(u + (psi ? " psi" : " nopsi"));
      return url_;
    };
  }
  void TearDown() override {
    if (oldTZ_) setenv("TZ", oldTZ_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    std::error_code ec;
    fs::permissions(tmp_, fs::perms::owner_all, ec);
    fs::remove_all(tmp_, ec);
  }

  struct Out {
    int status;
    std::string out, err;
  };
  Out run(int hours, const std::string& dir, const std::string& url = "", bool psi = true) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Out o;
    o.status = runSchedule(hours, dir, url, psi, env_);
    o.err = ::testing::internal::GetCapturedStderr();
    o.out = ::testing::internal::GetCapturedStdout();
    return o;
  }

  // The report a sample must have written: only the light collectors' data.
  std::string expectedReport(Time generated, bool withURL, bool withSys = true, bool withNet = true,
                             SeverityScore* sev = nullptr) {
    DiagData d;
    if (withSys) d.Sys = sys_;
    d.Net = withNet ? net_ : NetInfo{};
    d.Pings = pings_;
    d.DNS = dns_;
    if (withURL) d.URLTest = url_;
    d.Version = "4.0.0";
    d.GeneratedAt = generated;
    std::string text = Build(d, env_.mspHealth);
    if (sev) *sev = d.SeverityScore.value_or(SeverityScore{});
    return text;
  }

  std::optional<std::string> oldTZ_;
  std::string tmp_;
  Time start_, clock_;
  Duration sampleTakes_ = minutes(1) + seconds(18) + milliseconds(600);
  ScheduleEnv env_;
  SysInfo sys_;
  NetInfo net_;
  std::vector<PingResult> pings_;
  std::vector<DnsResult> dns_;
  URLTestResult url_;
  std::vector<Duration> sleeps_;
  std::vector<std::string> pingArgs_, urlArgs_;
  int ensureCalls_ = 0;
};

TEST_F(Schedule, SamplesAreSpacedStartToStartAndSaved) {
  const std::string dir = tmp_ + "/out/nested";
  SeverityScore sev;
  const std::string want1 = expectedReport(start_ + sampleTakes_, true, true, true, &sev);

  Out o = run(3, dir, "https://www.exemplo.com.br", false);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const std::string saved = strf(" (severity %d/100 [%s])\n", sev.Total, sev.Label.c_str());
  EXPECT_EQ(o.out,
            "Schedule mode: 3 amostras (1/hora) salvando em " + dir + "\n"
            "Pressione Ctrl+C para encerrar antes do tempo.\n\n"
            "[14:05:09] Iniciando amostra 1/3...\n"
            "  Amostra salva: " + dir + "/corvane_schedule_20260310_140509.txt" + saved +
            "  Aguardando até 15:05:09 (58m41s)...\n\n"
            "[15:05:09] Iniciando amostra 2/3...\n"
            "  Amostra salva: " + dir + "/corvane_schedule_20260310_150509.txt" + saved +
            "  Aguardando até 16:05:09 (58m41s)...\n\n"
            "[16:05:09] Iniciando amostra 3/3...\n"
            "  Amostra salva: " + dir + "/corvane_schedule_20260310_160509.txt" + saved +
            "\nSchedule completo. 3 amostras em " + dir + "\n");

  // The sleep is the exact remainder, not the rounded text.
  ASSERT_EQ(sleeps_.size(), 2u);
  EXPECT_EQ(sleeps_[0], hours(1) - sampleTakes_);
  EXPECT_EQ(sleeps_[1], hours(1) - sampleTakes_);
  EXPECT_EQ(ensureCalls_, 1);
  EXPECT_EQ(pingArgs_, std::vector<std::string>(3, "192.168.0.1 192.168.0.1,8.8.8.8"));
  EXPECT_EQ(urlArgs_, std::vector<std::string>(3, "https://www.exemplo.com.br nopsi"));

  EXPECT_EQ(readFile(dir + "/corvane_schedule_20260310_140509.txt"), want1);
  EXPECT_EQ(readFile(dir + "/corvane_schedule_20260310_160509.txt"),
            expectedReport(start_ + hours(2) + sampleTakes_, true));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST_F(Schedule, OneSampleHasNoWaitingLineAndNoURLTestWithoutURL) {
  Out o = run(1, tmp_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.find("Aguardando"), std::string::npos);
  EXPECT_TRUE(endsWith(o.out, "])\n\nSchedule completo. 1 amostras em " + tmp_ + "\n")) << o.out;
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_TRUE(urlArgs_.empty());
  // No requester name, e-mail or description, no URL section data.
  EXPECT_EQ(readFile(tmp_ + "/corvane_schedule_20260310_140509.txt"),
            expectedReport(start_ + sampleTakes_, false));
}

TEST_F(Schedule, SampleOfAnHourOrMoreStartsTheNextAtOnce) {
  sampleTakes_ = hours(1);
  Out o = run(2, tmp_);
  EXPECT_EQ(o.out.find("Aguardando"), std::string::npos);
  EXPECT_NE(o.out.find("[15:05:09] Iniciando amostra 2/2...\n"), std::string::npos);
  EXPECT_TRUE(sleeps_.empty());

  // Just under the hour: a wait of well under a second is still announced
  // (rounded) and slept exactly.
  sampleTakes_ = hours(1) - milliseconds(400);
  clock_ = start_;
  o = run(2, tmp_);
  EXPECT_NE(o.out.find("  Aguardando até 15:05:09 (0s)...\n\n"), std::string::npos) << o.out;
  ASSERT_EQ(sleeps_.size(), 1u);
  EXPECT_EQ(sleeps_[0], milliseconds(400));
}

// The summary page, the CSV and the metrics are already there while the
// schedule waits for its next sample: a schedule stopped during the wait
// keeps them. They add nothing to standard output.
TEST_F(Schedule, SummaryCSVAndMetricsAreWrittenAfterEverySample) {
  env_.metricsFile = tmp_ + "/node/corvane.prom";
  ASSERT_EQ(mkdir((tmp_ + "/node").c_str(), 0755), 0);
  std::vector<std::string> csvSeen, promSeen;
  auto sleep = env_.sleep;
  env_.sleep = [&](Duration d) {
    csvSeen.push_back(readFile(tmp_ + "/corvane_schedule.csv"));
    promSeen.push_back(readFile(env_.metricsFile));
    EXPECT_NE(readFile(tmp_ + "/corvane_schedule_resumo.html").find(strf("%zu de 3 amostras", csvSeen.size())),
              std::string::npos);
    sleep(d);
  };
  pings_[0].Sent = 20;
  pings_[0].Recv = 20;
  pings_[0].AvgMs = 4;
  Out o = run(3, tmp_, "https://www.exemplo.com.br");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find("resumo"), std::string::npos);
  ASSERT_EQ(csvSeen.size(), 2u);
  EXPECT_EQ(split(csvSeen[0], "\r\n").size(), 3u);  // header, sample 1, the empty rest
  EXPECT_EQ(split(csvSeen[1], "\r\n").size(), 4u);
  const auto rows = split(readFile(tmp_ + "/corvane_schedule.csv"), "\r\n");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(startsWith(rows[3], "3,2026-03-10T16:05:09-03:00," + tmp_ + "/corvane_schedule_20260310_160509.txt,1,"))
      << rows[3];
  EXPECT_NE(promSeen[0].find("\ncorvane_schedule_sample 1\n"), std::string::npos) << promSeen[0];
  EXPECT_NE(promSeen[0].find("\ncorvane_schedule_samples 3\n"), std::string::npos);
  EXPECT_NE(promSeen[0].find("\ncorvane_run_timestamp_seconds 1773162309.25\n"), std::string::npos);
  const std::string last = readFile(env_.metricsFile);
  EXPECT_NE(last.find("\ncorvane_schedule_sample 3\n"), std::string::npos);
  EXPECT_NE(last.find("\ncorvane_ping_rtt_seconds{target=\"gateway\",stat=\"avg\"} 0.004\n"), std::string::npos);
  EXPECT_NE(last.find(strf("\ncorvane_run_duration_seconds %s\n",
                           goFloat(std::chrono::duration<double>(sampleTakes_).count()).c_str())),
            std::string::npos)
      << last;
  const std::string page = readFile(tmp_ + "/corvane_schedule_resumo.html");
  EXPECT_NE(page.find("3 de 3 amostras"), std::string::npos);
  EXPECT_NE(page.find("Latência HTTP do site"), std::string::npos);
}

TEST_F(Schedule, UnwritableMetricsFileIsReportedAndTheScheduleGoesOn) {
  env_.metricsFile = tmp_ + "/missing/corvane.prom";
  Out o = run(2, tmp_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(split(o.err, "\n").size(), 3u) << o.err;  // one line per sample
  EXPECT_TRUE(startsWith(o.err, "salvar métricas: open " + env_.metricsFile)) << o.err;
  EXPECT_TRUE(endsWith(o.out, "\nSchedule completo. 2 amostras em " + tmp_ + "\n"));
}

// -push-gateway: every sample's metrics pushed as they are written, with no
// line on standard output; a gateway that is down is one line per sample
// on standard error, and the schedule goes on.
TEST_F(Schedule, EverySampleIsPushed) {
  testing::HttpServer gw([](const testing::HttpRequest&) { return testing::HttpReply{200, "", {}, ""}; });
  env_.pushGateway = gw.url("/");
  Out o = run(2, tmp_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find("Pushgateway"), std::string::npos);
  const auto reqs = gw.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (size_t i = 0; i < reqs.size(); ++i) {
    EXPECT_EQ(reqs[i].method, "PUT");
    EXPECT_TRUE(startsWith(reqs[i].target, "/metrics/job/corvane/instance/")) << reqs[i].target;
    EXPECT_NE(reqs[i].body.find(strf("\ncorvane_schedule_sample %zu\n", i + 1)), std::string::npos);
  }
  std::string closed;
  {
    testing::HttpServer gone([](const testing::HttpRequest&) { return testing::HttpReply{}; });
    closed = gone.url("/");
  }
  env_.pushGateway = closed;
  o = run(2, tmp_ + "/b");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(split(o.err, "\n").size(), 3u) << o.err;
  EXPECT_TRUE(startsWith(o.err, "enviar métricas ao Pushgateway " + closed + ": ")) << o.err;
}

TEST_F(Schedule, WaitIsRoundedToWholeSecondsHalfUp) {
  sampleTakes_ = minutes(1) + seconds(18) + milliseconds(500);  // 58m41.5s left
  Out o = run(2, tmp_);
  EXPECT_NE(o.out.find("(58m42s)"), std::string::npos) << o.out;
}

TEST_F(Schedule, TakenNameIsKeptAndTheSampleGetsTheUTCOffset) {
  // Whatever already holds the first sample's name stays as it was.
  const std::string plain = tmp_ + "/corvane_schedule_20260310_140509.txt";
  const std::string zoned = tmp_ + "/corvane_schedule_20260310_140509_UTC-0300.txt";
  for (bool byDirectory : {true, false}) {
    SCOPED_TRACE(byDirectory ? "directory" : "file");
    std::vector<fs::path> left;
    for (auto& e : fs::directory_iterator(tmp_)) left.push_back(e.path());
    for (auto& p : left) fs::remove_all(p);
    clock_ = start_;
    if (byDirectory) ASSERT_EQ(mkdir(plain.c_str(), 0755), 0);
    else std::ofstream(plain) << "an earlier report";
    // A name that a file and its UTC variant both hold gets a counter.
    if (!byDirectory) std::ofstream(zoned) << "another";
    Out o = run(2, tmp_);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    const std::string got = byDirectory ? zoned : tmp_ + "/corvane_schedule_20260310_140509_UTC-0300-2.txt";
    EXPECT_NE(o.out.find("Amostra salva: " + got + " ("), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Amostra salva: " + tmp_ + "/corvane_schedule_20260310_150509.txt"), std::string::npos);
    EXPECT_EQ(readFile(got), expectedReport(start_ + sampleTakes_, false));
    if (byDirectory) EXPECT_TRUE(fs::is_directory(plain));
    else EXPECT_EQ(readFile(plain), "an earlier report");
    EXPECT_NE(readFile(tmp_ + "/corvane_schedule.csv").find(got), std::string::npos);
  }
}

TEST_F(Schedule, SamplesAcrossTheEndOfSummerTimeKeepTheirOwnFiles) {
  // Lisbon's rules: at 02:00 WEST on 2026-10-25 the clock goes back to
  // 01:00 WET, so the samples at 00:30 and 01:30 UTC both read 01:30:00.
  setenv("TZ", "WET0WEST,M3.5.0/1,M10.5.0", 1);
  tzset();
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 9;
  tm.tm_mday = 25;
  tm.tm_min = 30;
  clock_ = std::chrono::system_clock::from_time_t(timegm(&tm));
  Out o = run(4, tmp_);
  EXPECT_EQ(o.err, "");
  std::vector<std::string> files;
  for (auto& e : fs::directory_iterator(tmp_))
    if (e.path().extension() == ".txt") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"corvane_schedule_20261025_013000.txt",
                                             "corvane_schedule_20261025_013000_UTC+0000.txt",
                                             "corvane_schedule_20261025_023000.txt",
                                             "corvane_schedule_20261025_033000.txt"}));
  // The CSV names four different files, each saved.
  const std::string csv = readFile(tmp_ + "/corvane_schedule.csv");
  for (const auto& f : files) EXPECT_NE(csv.find(tmp_ + "/" + f), std::string::npos) << f;
}

TEST_F(Schedule, ReadOnlyDirectoryFailsEverySampleButEndsNormally) {
  // root writes through permission bits, so it gets a directory no one can
  // create files in.
  std::string dir = "/proc";
  if (geteuid() != 0) {
    dir = tmp_ + "/ro";
    ASSERT_EQ(mkdir(dir.c_str(), 0555), 0);
  }
  Out o = run(3, dir);
  EXPECT_EQ(o.status, 0);
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(o.err.find(strf("amostra %d: falha ao salvar: open %s/corvane_schedule_", k, dir.c_str())),
              std::string::npos)
        << o.err;
  EXPECT_EQ(o.out.find("Amostra salva"), std::string::npos);
  EXPECT_TRUE(endsWith(o.out, "\nSchedule completo. 3 amostras em " + dir + "\n"));
}

TEST_F(Schedule, UncreatableDirectoryIsFatal) {
  std::ofstream(tmp_ + "/file") << "x";
  Out o = run(2, tmp_ + "/file/sub");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "schedule: falha ao criar dir: mkdir " + tmp_ + "/file: not a directory\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(ensureCalls_, 0);
}

TEST_F(Schedule, DefaultDirectoryIsRelativeToTheWorkingDirectory) {
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp_);
  Out o = run(1, "");
  fs::current_path(cwd);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("Schedule mode: 1 amostras (1/hora) salvando em ./corvane-schedule\n", 0), 0u);
  EXPECT_NE(o.out.find("  Amostra salva: corvane-schedule/corvane_schedule_20260310_140509.txt ("),
            std::string::npos)
      << o.out;
  EXPECT_TRUE(fs::is_regular_file(tmp_ + "/corvane-schedule/corvane_schedule_20260310_140509.txt"));
  EXPECT_TRUE(endsWith(o.out, "\nSchedule completo. 1 amostras em ./corvane-schedule\n"));
}

TEST_F(Schedule, HungCollectorsAreToldAndNotStartedAgainWhileTheyHang) {
  env_.guard = milliseconds(100);
  // The hung collectors own everything they touch: they outlive the test
  // until it lets them go.
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> sysCalls{0}, netCalls{0};
    void wait() {
      std::unique_lock<std::mutex> lk(m);
      cv.wait(lk, [&] { return open; });
    }
  };
  auto gate = std::make_shared<Gate>();
  env_.collect.sysInfo = [gate](std::string*) {
    ++gate->sysCalls;
    gate->wait();
    return SysInfo{};
  };
  env_.collect.netInfo = [gate](std::string*) {
    ++gate->netCalls;
    gate->wait();
    return NetInfo{};
  };
  Out o = run(5, tmp_);
  EXPECT_EQ(o.err, "");
  // One call each for five samples, every sample told so.
  EXPECT_EQ(gate->sysCalls.load(), 1);
  EXPECT_EQ(gate->netCalls.load(), 1);
  size_t told = 0;
  for (size_t at = 0; (at = o.out.find("  Coletor sem resposta: sysinfo: timeout após 100ms\n"
                                       "  Coletor sem resposta: netinfo: timeout após 100ms\n",
                                       at)) != std::string::npos;
       ++at)
    ++told;
  EXPECT_EQ(told, 5u) << o.out;
  EXPECT_EQ(pingArgs_, std::vector<std::string>(5, " "));
  EXPECT_EQ(readFile(tmp_ + "/corvane_schedule_20260310_140509.txt"),
            expectedReport(start_ + sampleTakes_, false, /*withSys=*/false, /*withNet=*/false));
  {
    std::lock_guard<std::mutex> lk(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
}

TEST(RepeatedGuard, StartsAgainOnlyOnceTheHungCallHasReturned) {
  std::atomic<int> calls{0};
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  RepeatedGuard<int> guard;
  auto fn = [&calls, released](std::string*) {
    int n = ++calls;
    if (n == 1) released.wait();
    return n;
  };
  for (int i = 0; i < 3; ++i) {
    auto g = guard.run(milliseconds(20), fn);
    EXPECT_FALSE(g.value);
    EXPECT_EQ(g.error, "timeout após 20ms");
  }
  EXPECT_EQ(calls.load(), 1);
  release->set_value();
  // The hung call comes back some time after the release.
  Guarded<int> g;
  for (int i = 0; i < 500 && !g.value; ++i) {
    g = guard.run(seconds(5), fn);
    if (!g.value) std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_TRUE(g.value);
  EXPECT_EQ(*g.value, 2);
  EXPECT_EQ(calls.load(), 2);
}

TEST_F(Schedule, CollectorErrorsKeepTheirRecords) {
  auto sys = sys_;
  auto net = net_;
  env_.collect.sysInfo = [sys](std::string* e) {
    *e = "partial";
    return sys;
  };
  env_.collect.netInfo = [net](std::string* e) {
    *e = "partial";
    return net;
  };
  Out o = run(1, tmp_);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(readFile(tmp_ + "/corvane_schedule_20260310_140509.txt"), expectedReport(start_ + sampleTakes_, false));
}

TEST(ScheduleMkdirAll, CreatesParentsAndAcceptsExisting) {
  char tmpl[] = "/tmp/corvane-mkdir-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string t = tmpl;
  EXPECT_EQ(mkdirAll(t + "/a/b//c/"), "");
  EXPECT_TRUE(fs::is_directory(t + "/a/b/c"));
  EXPECT_EQ(mkdirAll(t + "/a/b"), "");
  EXPECT_EQ(mkdirAll(t + "/a/b/c/../d"), "");
  EXPECT_TRUE(fs::is_directory(t + "/a/b/d"));
  std::ofstream(t + "/f") << "x";
  EXPECT_EQ(mkdirAll(t + "/f"), "mkdir " + t + "/f: not a directory");
  EXPECT_EQ(mkdirAll(t + "/f/g/h"), "mkdir " + t + "/f: not a directory");
  fs::remove_all(t);
}

}  // namespace
}  // namespace corvane
