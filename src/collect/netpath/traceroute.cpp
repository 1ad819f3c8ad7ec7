#include "collect/netpath/traceroute.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "base/text.h"
#include "net/ip.h"
#include "net/lookup.h"
#include "net/pathhints.h"
#include "collect/cmd.h"
#include "model/endpoints.h"
#include "collect/netpath/netpath.h"
#include "collect/netpath/ping_dns_tcp.h"  // byteOptions

namespace corvane {

const std::vector<std::string> traceTargets = {endpoints::kOutlook, endpoints::kGoogleDNS};

const RE2& hopLinePattern() {
  static const RE2 re(R"(^\s*(\d+)\s+(.+)$)", byteOptions());
  return re;
}

const RE2& ipPattern() {
  static const RE2 re(R"((\d{1,3}(?:\.\d{1,3}){3}))", byteOptions());
  return re;
}

const RE2& rttEntryPattern() {
  static const RE2 re(R"((\d+\.?\d*)\s*ms|<(\d+)\s*ms|\*)", byteOptions());
  return re;
}

namespace {

std::string_view sv(re2::StringPiece p) { return std::string_view(p.data(), p.size()); }

// Calls fn with the groups of every successive match of `re` in `text`.
template <class Fn>
void forEachMatch(std::string_view text, const RE2& re, Fn fn) {
  int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> sub(static_cast<size_t>(n));
  re2::StringPiece in(text.data(), text.size());
  size_t pos = 0;
  while (pos <= text.size() && re.Match(in, pos, text.size(), RE2::UNANCHORED, sub.data(), n)) {
    fn(sub);
    size_t end = static_cast<size_t>(sub[0].data() - text.data()) + sub[0].size();
    pos = sub[0].empty() ? end + 1 : end;
  }
}

}  // namespace

std::optional<TraceHop> parseHopLine(std::string_view line) {
  re2::StringPiece num, rest;
  if (!RE2::FullMatch(re2::StringPiece(line.data(), line.size()), hopLinePattern(), &num, &rest))
    return std::nullopt;
  TraceHop hop;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), hop.Hop);
  if (ec != std::errc() || p != num.data() + num.size()) return std::nullopt;
  std::string_view r = sv(rest);
  auto addIP = [&](std::string ip) {
    if (std::find(hop.IPs.begin(), hop.IPs.end(), ip) == hop.IPs.end()) hop.IPs.push_back(std::move(ip));
  };
  forEachMatch(r, ipPattern(), [&](const std::vector<re2::StringPiece>& g) { addIP(std::string(sv(g[1]))); });
  // IPv6 hops: "2001:db8::1 (2001:db8::1)  0.061 ms", a word of their own.
  for (auto word : fields(r)) {
    if (word.size() > 2 && word.front() == '(' && word.back() == ')') word = word.substr(1, word.size() - 2);
    if (word.find(':') == std::string::npos) continue;
    // A link-local hop keeps its zone ("fe80::1%eth0").
    const size_t zone = word.find('%');
    if (auto ip = net::parseIP(word.substr(0, zone)))
      addIP(zone == std::string::npos ? ip->str() : ip->str() + word.substr(zone));
  }
  forEachMatch(r, rttEntryPattern(), [&](const std::vector<re2::StringPiece>& g) {
    if (sv(g[0]) == "*") {
      hop.RTTs.push_back(-1);
      return;
    }
    re2::StringPiece v = g[1].empty() ? g[2] : g[1];
    double d = 0;
    auto [e, ec2] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec2 == std::errc() && e == v.data() + v.size() && !v.empty()) hop.RTTs.push_back(d);
  });
  return hop;
}

void computeHopStats(TraceHop& hop) {
  if (hop.RTTs.empty()) {
    hop.LossPct = 100;
    return;
  }
  int answered = 0;
  double sum = 0, mn = 0, mx = 0;
  for (double v : hop.RTTs) {
    if (v < 0) continue;
    if (answered == 0 || v < mn) mn = v;
    if (answered == 0 || v > mx) mx = v;
    sum += v;
    ++answered;
  }
  double n = static_cast<double>(hop.RTTs.size());
  hop.LossPct = (n - answered) / n * 100;
  if (answered > 0) {
    hop.MinMs = mn;
    hop.MaxMs = mx;
    hop.AvgMs = sum / answered;
    hop.JitterMs = mx - mn;
  }
}

std::vector<TraceHop> parseTraceOutput(std::string_view output) {
  std::vector<TraceHop> hops;
  for (auto& line : split(output, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto h = parseHopLine(line)) hops.push_back(std::move(*h));
  }
  return hops;
}

std::vector<TraceHop> parseTracepathOutput(std::string_view output) {
  static const RE2 lineRE(R"(^\s*(\d+)\??:\s+(\S+)(.*)$)", byteOptions());
  static const RE2 timeRE(R"((\d+(?:\.\d+)?)ms)", byteOptions());
  std::vector<TraceHop> hops;
  for (auto& line : split(output, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int n = 0;
    std::string first, rest;
    if (!RE2::FullMatch(line, lineRE, &n, &first, &rest) || first == "[LOCALHOST]") continue;
    double rtt = -1;
    std::string ip;
    if (first == "no" && startsWith(trimSpace(rest), "reply")) {
      // A probe without an answer: lost.
    } else if (net::parseIP(first)) {
      ip = first;
      std::string ms;
      if (RE2::PartialMatch(rest, timeRE, &ms)) {
        auto [e, ec] = std::from_chars(ms.data(), ms.data() + ms.size(), rtt);
        if (ec != std::errc() || e != ms.data() + ms.size()) rtt = -1;
      }
    } else {
      continue;  // "send failed", a name, anything else: no probe result
    }
    // One line per probe: a hop repeated on the next line is the same hop.
    if (hops.empty() || hops.back().Hop != n) {
      hops.emplace_back();
      hops.back().Hop = n;
    }
    TraceHop& hop = hops.back();
    if (!ip.empty() && std::find(hop.IPs.begin(), hop.IPs.end(), ip) == hop.IPs.end()) hop.IPs.push_back(ip);
    hop.RTTs.push_back(rtt);
  }
  return hops;
}

// Both programs bound themselves (30 hops, 2 s per probe); this limit only
// guards against one that hangs beyond its own options.
constexpr auto kTraceGuard = std::chrono::minutes(5);

TracerouteResult runTraceroute(const std::string& target) {
  TracerouteResult r;
  r.Target = target;
  // Hop names are never shown, so none is looked up (-n): on a slow or dead
  // resolver each would cost seconds. Where the resolvers were found
  // silent the target's name is looked up here, under the short limit, and
  // a failure is the traceroute's answer, worded by its cause.
  std::string dest = target;
  if (net::pathHints().dnsSilent && !net::isIPLiteral(target)) {
    net::Lookup lk = net::lookupHost(target, 0, AF_UNSPEC, SOCK_DGRAM, net::Clock::now() + std::chrono::seconds(5));
    if (!lk.err.empty()) {
      r.Error = lk.err;
      return r;
    }
    dest = lk.texts().front();
  }
  // Past a way found silent no hop will answer late: one second per probe,
  // and every hop's probe sent at once (no router past the gateway answers
  // to be rate-limited), so the trace costs one wait instead of two. Its
  // probes go to high UDP ports, silent too where only web ports lead out.
  std::vector<std::string> args = {"-n", "-m", "30", "-w", "2", "-q", "1", dest};
  const net::PathHints hints = net::pathHints();
  if (hints.directSilent || hints.otherPortsSilent)
    args = {"-n", "-m", "30", "-N", "30", "-w", "1", "-q", "1", dest};
  CmdResult out = hiddenCmdTimeout(kTraceGuard, "traceroute", args)->output();
  bool tracepath = false;
  if (!out.ok() && out.output.empty()) {
    out = hiddenCmdTimeout(kTraceGuard, "tracepath", {"-n", "-m", "30", dest})->output();
    tracepath = true;
  }
  if (out.ok() || !out.output.empty()) {
    // tracepath words its hops its own way ("1:  addr  0.092ms").
    r.Hops = tracepath ? parseTracepathOutput(out.output) : parseTraceOutput(out.output);
  } else {
    r.Error = out.error;
  }
  return r;
}

std::vector<TracerouteResult> RunTraceroutes(const std::vector<std::string>& targets) {
  std::vector<TracerouteResult> results(targets.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(targets.size());
    for (size_t i = 0; i < targets.size(); ++i)
      tasks.emplace_back([&, i] {
        TracerouteResult r = runTraceroute(targets[i]);
        for (auto& h : r.Hops) computeHopStats(h);
        results[i] = std::move(r);
      });
  }
  return results;
}

std::vector<TracerouteResult> RunTraceroutes() { return RunTraceroutes(traceTargets); }

}  // namespace corvane
