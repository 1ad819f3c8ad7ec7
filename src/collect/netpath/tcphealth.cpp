#include "collect/netpath/tcphealth.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/text.h"
#include "collect/hostpath.h"
#include "collect/netpath/netpath.h"

namespace corvane {

namespace {

// A signed decimal 64-bit integer, the whole text; false otherwise.
bool parseInt64(std::string_view s, long long& out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return false;
  unsigned long long v = 0;
  const unsigned long long limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    unsigned d = static_cast<unsigned>(s[i] - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  out = neg ? static_cast<long long>(0 - v) : static_cast<long long>(v);
  return true;
}

}  // namespace

TCPHealth parseTCPSnmp(std::string_view text) {
  TCPHealth h;
  std::vector<std::string> names;
  bool haveNames = false;
  for (auto& line : split(text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!startsWith(line, "Tcp:")) continue;
    auto f = fields(std::string_view(line).substr(4));
    if (!haveNames) {
      names = std::move(f);
      haveNames = true;
      continue;
    }
    for (size_t i = 0; i < names.size() && i < f.size(); ++i) {
      long long v;
      if (!parseInt64(f[i], v)) continue;
      if (names[i] == "OutSegs") h.SegmentsSent = v;
      else if (names[i] == "RetransSegs") h.SegmentsRetrans = v;
      else if (names[i] == "EstabResets") h.ResetsReceived = v;
      else if (names[i] == "ActiveOpens") h.ConnectionsActive = v;
    }
    break;
  }
  if (h.SegmentsSent > 0)
    h.RetransRatePct = static_cast<double>(h.SegmentsRetrans) / static_cast<double>(h.SegmentsSent) * 100;
  return h;
}

TCPHealth GetTCPHealth() {
  std::string path = hostPath("/proc/net/snmp");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    TCPHealth h;
    h.Note = "/proc/net/snmp indisponível: open " + path + ": " + errnoText(errno);
    return h;
  }
  std::string data;
  char buf[8192];
  // The real file is a few kilobytes; a cap keeps a strange one harmless.
  while (data.size() < (1u << 20)) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return parseTCPSnmp(data);
}

ReplayInfo RunReplay(int iterations, int intervalSec, const std::string& gateway,
                     const std::vector<std::string>& dnsServers, const std::string& targetURL,
                     const ReplayHooks& hooks) {
  if (iterations < 1) iterations = 1;
  if (intervalSec < 1) intervalSec = 30;
  ReplayInfo info;
  info.Iterations = iterations;
  info.IntervalSec = intervalSec;
  for (int i = 1; i <= iterations; ++i) {
    ReplaySample s;
    s.Index = i;
    s.Timestamp = hooks.clock ? hooks.clock() : now();
    s.PingResults = hooks.pings ? hooks.pings(gateway, dnsServers) : RunPingTests(gateway, dnsServers);
    if (!targetURL.empty() && hooks.urlTest) s.URLTest = hooks.urlTest(targetURL, false);
    info.Samples.push_back(std::move(s));
    if (i < iterations) {
      auto pause = std::chrono::seconds(intervalSec);
      if (hooks.sleep) hooks.sleep(pause);
      else std::this_thread::sleep_for(pause);
    }
  }
  return info;
}

}  // namespace corvane
