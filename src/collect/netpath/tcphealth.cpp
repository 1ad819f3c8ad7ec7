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

namespace {

// The values of the first "<prefix>" line pair (names, then numbers).
std::vector<std::pair<std::string, long long>> counterLine(std::string_view text, std::string_view prefix) {
  std::vector<std::pair<std::string, long long>> out;
  std::vector<std::string> names;
  bool haveNames = false;
  for (auto& line : split(text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!startsWith(line, prefix)) continue;
    auto f = fields(std::string_view(line).substr(prefix.size()));
    if (!haveNames) {
      names = std::move(f);
      haveNames = true;
      continue;
    }
    for (size_t i = 0; i < names.size() && i < f.size(); ++i) {
      long long v;
      if (parseInt64(f[i], v)) out.emplace_back(names[i], v);
    }
    break;
  }
  return out;
}

double pct(long long part, long long whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100 : 0;
}

}  // namespace

TCPCounters parseTCPCounters(std::string_view snmp, std::string_view netstat) {
  TCPCounters c;
  for (const auto& [name, v] : counterLine(snmp, "Tcp:")) {
    if (name == "OutSegs") c.OutSegs = v;
    else if (name == "RetransSegs") c.RetransSegs = v;
    else if (name == "EstabResets") c.EstabResets = v;
    else if (name == "ActiveOpens") c.ActiveOpens = v;
    else if (name == "InSegs") c.InSegs = v;
  }
  for (const auto& [name, v] : counterLine(netstat, "TcpExt:")) {
    if (name == "TCPSynRetrans") c.SynRetrans = v;
    else if (name == "TCPOFOQueue") c.OFOQueue = v;
  }
  return c;
}

TCPHealth parseTCPSnmp(std::string_view text) { return tcpHealthOf(std::nullopt, parseTCPCounters(text, "")); }

TCPHealth tcpHealthOf(const std::optional<TCPCounters>& before, const TCPCounters& after) {
  TCPHealth h;
  TCPCounters base;
  // A counter that went backwards (a namespace or module reset) is read
  // from zero rather than as a negative growth.
  auto grew = [](long long now, long long then) { return now >= then ? now - then : now; };
  if (before && before->note.empty()) {
    base = *before;
    h.WindowSec = std::chrono::duration<double>(after.at - before->at).count();
    if (h.WindowSec < 0) h.WindowSec = 0;
  }
  h.SegmentsSent = grew(after.OutSegs, base.OutSegs);
  h.SegmentsRetrans = grew(after.RetransSegs, base.RetransSegs);
  h.ResetsReceived = grew(after.EstabResets, base.EstabResets);
  h.ConnectionsActive = grew(after.ActiveOpens, base.ActiveOpens);
  h.SynRetrans = grew(after.SynRetrans, base.SynRetrans);
  h.SegmentsReceived = grew(after.InSegs, base.InSegs);
  h.OutOfOrderReceived = grew(after.OFOQueue, base.OFOQueue);
  h.RetransRatePct = pct(h.SegmentsRetrans, h.SegmentsSent);
  h.DataRetransRatePct = pct(std::max(0LL, h.SegmentsRetrans - h.SynRetrans), h.SegmentsSent);
  h.OutOfOrderPct = pct(h.OutOfOrderReceived, h.SegmentsReceived);
  h.Note = after.note;
  return h;
}

TCPCounters readTCPCounters() {
  TCPCounters c;
  std::string path = hostPath("/proc/net/snmp");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    c.note = "/proc/net/snmp indisponível: open " + path + ": " + errnoText(errno);
    c.at = std::chrono::steady_clock::now();
    return c;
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
  std::string netstat;
  readFile(hostPath("/proc/net/netstat"), netstat, 1u << 20);
  c = parseTCPCounters(data, netstat);
  c.at = std::chrono::steady_clock::now();
  return c;
}

TCPHealth GetTCPHealth(const std::optional<TCPCounters>& runStart) { return tcpHealthOf(runStart, readTCPCounters()); }

TCPHealth GetTCPHealth() { return GetTCPHealth(std::nullopt); }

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
