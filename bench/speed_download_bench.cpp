// Accuracy and cost of the timed download of the speed test on loopback:
// a separate server process streams 1 GB; the figure the fallback reports
// is compared with curl's own speed for the same transfer, and the CPU
// time and peak RSS of both are reported as counters.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "collect/web.h"

namespace {

constexpr long long kBytes = 1000000000;

// Forks a server that answers every request with kBytes of body.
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
  static char chunk[256 * 1024];
  for (;;) {
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    char buf[4096];
    std::string req;
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBytes) + "\r\nConnection: close\r\n\r\n";
    send(c, head.data(), head.size(), MSG_NOSIGNAL);
    long long sent = 0;
    while (sent < kBytes) {
      ssize_t n = send(c, chunk, static_cast<size_t>(std::min<long long>(sizeof chunk, kBytes - sent)), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    close(c);
  }
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

void BM_CloudflareFallbackLoopback1GB(benchmark::State& state) {
  int port = 0;
  pid_t server = startServer(port);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/__down?bytes=10000000";
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    corvane::CloudflareOptions o;
    o.url = url;
    auto r = corvane::runCloudflareFallback(o);  // warm-up + timed download: 2 GB
    getrusage(RUSAGE_SELF, &after);
    state.counters["ours_Mbps"] = r.DownloadMbps;
    state.counters["ours_cpu_s_2GB"] = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                                       seconds(before.ru_stime);
    state.counters["ours_maxrss_MB"] = after.ru_maxrss / 1024.0;
    state.counters["idle_maxrss_MB"] = before.ru_maxrss / 1024.0;

    int pipefd[2];
    if (pipe(pipefd) != 0) break;
    pid_t c = fork();
    if (c == 0) {
      dup2(pipefd[1], 1);
      execlp("curl", "curl", "-s", "-o", "/dev/null", "-w", "%{speed_download}", url.c_str(), nullptr);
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

}  // namespace
