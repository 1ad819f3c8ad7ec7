// Accuracy and cost of the timed download of the speed test on loopback:
// a separate server process streams what each request asks for; the figure
// the fallback reports is compared with curl's own speed for a 1 GB
// transfer, and the CPU time and peak RSS of both are reported as counters.
//
// BM_SpeedLinkProbe measures the service named by CORVANE_SPEED_URL (the
// shaped links of bench/speed_links.sh) and reports the figures as counters.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "collect/web/speed.h"

namespace {

constexpr long long kBytes = 1000000000;

// Forks a server: one process per connection, keep-alive, "bytes=N" of
// the query streamed (kBytes when absent), request bodies discarded.
pid_t startServer(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), len);
  listen(fd, 16);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  pid_t pid = fork();
  if (pid != 0) {
    close(fd);
    return pid;
  }
  signal(SIGCHLD, SIG_IGN);
  static char chunk[256 * 1024];
  for (;;) {
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    if (fork() != 0) {
      close(c);
      continue;
    }
    char buf[65536];
    std::string req;
    for (;;) {
      size_t end;
      while ((end = req.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) _exit(0);
        req.append(buf, static_cast<size_t>(n));
      }
      std::string head = req.substr(0, end);
      req.erase(0, end + 4);
      long long body = 0;
      if (auto p = head.find("Content-Length: "); p != std::string::npos) body = std::atoll(head.c_str() + p + 16);
      long long have = std::min<long long>(body, static_cast<long long>(req.size()));
      req.erase(0, static_cast<size_t>(have));
      for (body -= have; body > 0;) {
        ssize_t n = read(c, buf, static_cast<size_t>(std::min<long long>(sizeof buf, body)));
        if (n <= 0) _exit(0);
        body -= n;
      }
      long long total = head.rfind("GET", 0) == 0 ? kBytes : 0;
      if (auto q = head.find("bytes="); q != std::string::npos && total) total = std::atoll(head.c_str() + q + 6);
      std::string out = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n";
      send(c, out.data(), out.size(), MSG_NOSIGNAL);
      long long sent = 0;
      while (sent < total) {
        ssize_t n = send(c, chunk, static_cast<size_t>(std::min<long long>(sizeof chunk, total - sent)), MSG_NOSIGNAL);
        if (n <= 0) _exit(0);
        sent += n;
      }
    }
  }
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

void BM_CloudflareFallbackLoopback1GB(benchmark::State& state) {
  int port = 0;
  pid_t server = startServer(port);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/__down?bytes=10000000";
  std::string curlURL = "http://127.0.0.1:" + std::to_string(port) + "/__down?bytes=" + std::to_string(kBytes);
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    corvane::CloudflareOptions o;
    o.url = url;
    auto r = corvane::runCloudflareFallback(o);
    getrusage(RUSAGE_SELF, &after);
    state.counters["ours_Mbps"] = r.DownloadMbps;
    state.counters["ours_up_Mbps"] = r.UploadMbps;
    state.counters["ours_GB_moved"] = static_cast<double>(r.DownloadBytes + r.UploadBytes) / 1e9;
    state.counters["ours_cpu_s"] = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                                       seconds(before.ru_stime);
    state.counters["ours_maxrss_MB"] = after.ru_maxrss / 1024.0;
    state.counters["idle_maxrss_MB"] = before.ru_maxrss / 1024.0;

    int pipefd[2];
    if (pipe(pipefd) != 0) break;
    pid_t c = fork();
    if (c == 0) {
      dup2(pipefd[1], 1);
      execlp("curl", "curl", "-s", "-o", "/dev/null", "-w", "%{speed_download}", curlURL.c_str(), nullptr);
      _exit(127);
    }
    close(pipefd[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    rusage cr{};
    wait4(c, &status, 0, &cr);
    state.counters["curl_Mbps"] = std::atof(out.c_str()) * 8 / 1e6;  // bytes/s
    state.counters["curl_cpu_s_1GB"] = seconds(cr.ru_utime) + seconds(cr.ru_stime);
    state.counters["curl_maxrss_MB"] = cr.ru_maxrss / 1024.0;
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
}
BENCHMARK(BM_CloudflareFallbackLoopback1GB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SpeedLinkProbe(benchmark::State& state) {
  const char* url = std::getenv("CORVANE_SPEED_URL");
  if (!url || !*url) {
    state.SkipWithError("CORVANE_SPEED_URL not set (run bench/speed_links.sh)");
    return;
  }
  for (auto _ : state) {
    corvane::CloudflareOptions o;
    o.url = url;
    if (std::getenv("CORVANE_SPEED_LONG")) {
      // What the bench's line carries on a long steady run: windows too
      // long to settle early, so each direction runs its 12 s and the
      // figure comes from the later 8.
      o.phaseLimit = std::chrono::seconds(12);
      o.window = std::chrono::seconds(5);
    }
    auto t0 = std::chrono::steady_clock::now();
    auto r = corvane::runCloudflareFallback(o);
    state.counters["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["down_Mbps"] = r.DownloadMbps;
    state.counters["up_Mbps"] = r.UploadMbps;
    state.counters["idle_ms"] = r.IdleLatencyMs;
    state.counters["loaded_ms"] = r.LoadedLatencyMs;
    state.counters["down_MB"] = static_cast<double>(r.DownloadBytes) / 1e6;
    state.counters["up_MB"] = static_cast<double>(r.UploadBytes) / 1e6;
    if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
  }
}
BENCHMARK(BM_SpeedLinkProbe)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
