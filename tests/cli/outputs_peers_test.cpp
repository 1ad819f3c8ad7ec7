// The HTML page and the metrics file judged by the programs that read them
// in the field: headless Chromium renders the page to PNG and PDF (and must
// log no console message), promtool checks the metrics, and node_exporter's
// textfile collector serves them on a loopback port. Everything stays on
// this machine: the page fetches nothing, the exporter listens on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "cli/outputs.h"
#include "report/build.h"
#include "report/html.h"
#include "report/html_parts.h"
#include "report/metrics.h"
#include "support/rich_record.h"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string findTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const auto& dir : split(path ? path : "/usr/bin:/bin", ":")) {
    std::string p = dir + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// CI installs the peers (scripts/dev.sh); a developer machine without them
// skips, CI fails.
#define REQUIRE_TOOL(var, name)                                              \
  const std::string var = findTool(name);                                    \
  if (var.empty()) {                                                         \
    if (std::getenv("CI")) FAIL() << name << " is not installed";            \
    GTEST_SKIP() << name << " is not installed";                             \
  }

// Runs argv with stdout and stderr into files; returns the exit status.
int runTool(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
            const std::string& inFile = "/dev/null") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, inFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

class PeerDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-peers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // CORVANE_KEEP_PEER_OUTPUTS=<dir> keeps the rendered files (the
    // screenshot in docs/ comes from there).
    if (const char* keep = std::getenv("CORVANE_KEEP_PEER_OUTPUTS")) {
      std::error_code ec;
      fs::copy(dir_, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
};

// ---- Chromium

class Chromium : public PeerDir {
 protected:
  // One headless run with a fresh profile; returns the log lines of the
  // page's console (CSP violations, parse problems, script output).
  std::vector<std::string> run(const std::string& bin, const std::vector<std::string>& action, const std::string& page,
                               const std::string& out, int* status) {
    std::string profile = dir_ + "/profile-" + std::to_string(runs_++);
    std::vector<std::string> argv = {bin,
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile,
                                     "--enable-logging=stderr",
                                     "--v=0"};
    argv.insert(argv.end(), action.begin(), action.end());
    argv.push_back("file://" + page);
    *status = runTool(argv, out, dir_ + "/chromium.err");
    std::vector<std::string> console;
    for (const auto& line : split(readFile(dir_ + "/chromium.err"), "\n"))
      if (contains(line, ":CONSOLE")) console.push_back(line);
    std::error_code ec;
    fs::remove_all(profile, ec);
    return console;
  }
  int runs_ = 0;
};

// Text as Chromium serialises it back: only &, < and > (and no-break
// spaces) become entities.
std::string domText(std::string_view s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else o += c;
  }
  return o;
}

// Markup in the record's strings would either run (and log) or be refused
// by the policy (and log): either way a console line.
const std::string kHostile = "<script>console.error('corvane-injected')</script><img src=x onerror=alert(1)>";

TEST_F(Chromium, RendersTheFullReportToPNGAndA4PDFWithoutConsoleMessages) {
  REQUIRE_TOOL(chromium, "chromium");
  DiagData d = testutil::richRecord(kHostile);
  const std::string report = Build(d, MSPHealthCollector{});
  const std::string page = dir_ + "/relatorio.html";
  ASSERT_EQ(writeFileSafely(page, renderHTML(d, report)), "");
  int st = 0;

  auto console = run(chromium, {"--dump-dom"}, page, dir_ + "/dom.html", &st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(console.empty()) << join(console, "\n");
  const std::string dom = readFile(dir_ + "/dom.html");
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  size_t titled = 0;
  for (const auto& b : splitReportSections(report)) {
    if (b.title.empty() || startsWith(b.body, "  Gerado em")) continue;
    ++titled;
    EXPECT_NE(dom.find("<h2>" + domText(b.title) + "</h2>"), std::string::npos) << b.title;
  }
  EXPECT_GE(titled, 25u);
  size_t svgs = 0;
  for (size_t p = dom.find("<svg"); p != std::string::npos; p = dom.find("<svg", p + 1)) ++svgs;
  EXPECT_GE(svgs, 6u);  // gauge, areas, ping, traceroute, two Wi-Fi bands

  console = run(chromium, {"--screenshot=" + dir_ + "/relatorio.png", "--window-size=1000,2600", "--hide-scrollbars"},
                page, dir_ + "/shot.out", &st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(console.empty()) << join(console, "\n");
  const std::string png = readFile(dir_ + "/relatorio.png");
  ASSERT_GT(png.size(), 50000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");

  console = run(chromium, {"--print-to-pdf=" + dir_ + "/relatorio.pdf", "--no-pdf-header-footer"}, page,
                dir_ + "/pdf.out", &st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(console.empty()) << join(console, "\n");
  const std::string pdf = readFile(dir_ + "/relatorio.pdf");
  ASSERT_TRUE(startsWith(pdf, "%PDF-")) << pdf.substr(0, 20);
  const std::string pdfinfo = findTool("pdfinfo");
  if (!pdfinfo.empty()) {
    ASSERT_EQ(runTool({pdfinfo, dir_ + "/relatorio.pdf"}, dir_ + "/pdfinfo.out", dir_ + "/pdfinfo.err"), 0);
    const std::string info = readFile(dir_ + "/pdfinfo.out");
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    int pages = 0;
    for (const auto& line : split(info, "\n"))
      if (startsWith(line, "Pages:")) pages = std::atoi(fields(line)[1].c_str());
    EXPECT_GE(pages, 3) << info;
  }
}

// The detector itself: the same policy on a page that does carry a script
// must produce a console line, or the checks above prove nothing.
TEST_F(Chromium, ConsoleCheckSeesARefusedScript) {
  REQUIRE_TOOL(chromium, "chromium");
  const std::string page = dir_ + "/control.html";
  ASSERT_EQ(writeFileSafely(page, html::page("controle", "<p>x</p><script>console.log('ran')</script>")), "");
  int st = 0;
  auto console = run(chromium, {"--dump-dom"}, page, dir_ + "/dom.html", &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(console.size(), 1u) << join(console, "\n");
  EXPECT_NE(console[0].find("Content Security Policy"), std::string::npos) << console[0];
}

// ---- promtool and node_exporter

class Exporter : public PeerDir {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st;
      waitpid(pid_, &st, 0);
    }
    PeerDir::TearDown();
  }

  static int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }

  // A plain HTTP/1.0 GET of /metrics on the loopback port ("" on failure).
  std::string scrape() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return "";
    }
    const std::string req = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    std::string resp;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) resp.append(buf, static_cast<size_t>(n));
    ::close(fd);
    size_t body = resp.find("\r\n\r\n");
    return startsWith(resp, "HTTP/1.") && contains(resp.substr(0, 16), " 200") && body != std::string::npos
               ? resp.substr(body + 4)
               : "";
  }

  // Starts the exporter with the textfile collector only, on 127.0.0.1.
  void start(const std::string& bin, const std::string& textDir) {
    port_ = freePort();
    std::vector<std::string> argv = {bin,
                                     "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                                     "--collector.disable-defaults",
                                     "--collector.textfile",
                                     "--collector.textfile.directory=" + textDir};
    std::vector<char*> args;
    for (const auto& x : argv) args.push_back(const_cast<char*>(x.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ + "/exporter.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    ASSERT_EQ(posix_spawn(&pid_, bin.c_str(), &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 100 && scrape().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(scrape().empty()) << readFile(dir_ + "/exporter.log");
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

std::string richMetrics(const std::string& hostile = "") {
  DiagData d = testutil::richRecord(hostile);
  Build(d, MSPHealthCollector{});
  MetricsRun run;
  run.started = d.GeneratedAt - std::chrono::seconds(190);
  run.took = std::chrono::milliseconds(183500);
  return renderMetrics(d, run);
}

TEST_F(Exporter, PromtoolAcceptsTheFile) {
  REQUIRE_TOOL(promtool, "promtool");
  for (const std::string& hostile : {std::string(), std::string("\"}\\\n{x=\"y")}) {
    const std::string file = dir_ + "/corvane.prom";
    ASSERT_EQ(writeFileSafely(file, richMetrics(hostile)), "");
    int st = runTool({promtool, "check", "metrics"}, dir_ + "/promtool.out", dir_ + "/promtool.err", file);
    EXPECT_EQ(st, 0) << readFile(dir_ + "/promtool.out") << readFile(dir_ + "/promtool.err");
    // Lint findings (naming, units, HELP) are printed even on success.
    EXPECT_EQ(readFile(dir_ + "/promtool.out") + readFile(dir_ + "/promtool.err"), "");
  }
  // The check is not a rubber stamp: a counter without _total is refused.
  std::ofstream(dir_ + "/bad.prom") << "# HELP x_seconds y\n# TYPE x_seconds counter\nx_seconds 1\n";
  EXPECT_NE(runTool({promtool, "check", "metrics"}, dir_ + "/promtool.out", dir_ + "/promtool.err", dir_ + "/bad.prom"),
            0);
}

TEST_F(Exporter, TextfileCollectorServesEverySeriesAndNeverAHalfFile) {
  REQUIRE_TOOL(exporter, "prometheus-node-exporter");
  const std::string textDir = dir_ + "/textfile";
  fs::create_directories(textDir);
  const std::string file = textDir + "/corvane.prom";
  const std::string metrics = richMetrics();
  ASSERT_EQ(writeFileSafely(file, metrics), "");
  start(exporter, textDir);
  if (HasFatalFailure()) return;

  const std::string body = scrape();
  EXPECT_NE(body.find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << body;
  // Every family we wrote is served (the exporter sorts labels by name).
  for (const auto& line : split(metrics, "\n")) {
    if (!startsWith(line, "# TYPE ")) continue;
    EXPECT_NE(body.find("\n" + fields(line)[2]), std::string::npos) << line;
  }
  for (const char* want : {"corvane_ping_rtt_seconds{stat=\"avg\",target=\"8.8.8.8\"} 0.0225",
                           "corvane_tls_grade_info{grade=\"C\",host=\"www.exemplo.com.br\"} 1",
                           "corvane_download_bytes_per_second 1.091375e+07", "corvane_run_duration_seconds 183.5"})
    EXPECT_NE(body.find(want), std::string::npos) << want;

  // Rewrites racing scrapes, as in schedule mode: each scrape sees one whole
  // file, old or new, never a torn one.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 200 && !stop; ++i)
      ASSERT_EQ(writeFileSafely(file, i % 2 ? metrics : richMetrics("x")), "");
  });
  int whole = 0;
  for (int i = 0; i < 25; ++i) {
    std::string b = scrape();
    if (b.find("\nnode_textfile_scrape_error 0\n") != std::string::npos &&
        b.find("\ncorvane_info{") != std::string::npos && b.find("\ncorvane_finding_info{") != std::string::npos)
      ++whole;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(whole, 25);
  // No temporary file is left behind for the collector to trip over.
  for (const auto& e : fs::directory_iterator(textDir)) EXPECT_EQ(e.path().filename(), "corvane.prom");

  // And the scrape check notices a torn file, cut inside a label set, as a
  // plain write caught mid-way would leave it.
  ASSERT_EQ(writeFileSafely(file, metrics.substr(0, metrics.find("{target=\"8.8") + 8)), "");
  EXPECT_NE(scrape().find("\nnode_textfile_scrape_error 1\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
