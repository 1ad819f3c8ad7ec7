#include "collect/netpath/ping_dns_tcp.h"

#include <sys/socket.h>

#include <charconv>
#include <thread>

#include "base/text.h"
#include "collect/cmd.h"
#include "model/endpoints.h"
#include "collect/netpath/netinfo.h"
#include "collect/netpath/netpath.h"
#include "net/dial.h"
#include "net/echo.h"
#include "net/lookup.h"
#include "net/pathhints.h"

namespace corvane {

using Clock = std::chrono::steady_clock;

const std::vector<entry> pingTargets = {
    {endpoints::kGoogleDNS, "Google DNS"},
    {endpoints::kCloudflareDNS, "Cloudflare DNS"},
    {endpoints::kOutlook, "Outlook 365"},
    {endpoints::kTeamsWeb, "Microsoft Teams"},
    {endpoints::kAzureLogin, "Azure AD"},
};

const std::vector<std::string> dnsTargets = {
    endpoints::kMicrosoft, endpoints::kOutlook, endpoints::kGoogle, endpoints::kTeamsWeb, endpoints::kAzureLogin,
};

const std::vector<tcpEntry> tcpTargets = {
    {endpoints::kOutlook, 443, "Outlook HTTPS"},     {endpoints::kOutlook, 993, "Outlook IMAPS"},
    {endpoints::kTeamsWeb, 443, "Teams HTTPS"},      {endpoints::kSMTP, 587, "SMTP TLS (587)"},
    {endpoints::kAzureLogin, 443, "Azure AD HTTPS"}, {endpoints::kGraph, 443, "Microsoft Graph"},
};

const RE2& rttPattern() {
  static const RE2 re(R"(time=(\d+\.?\d*)\s*ms)", byteOptions());
  return re;
}

const RE2& sentRecvPattern() {
  static const RE2 re(R"((\d+)\s+packets\s+transmitted,\s+(\d+)\s+received)", byteOptions());
  return re;
}

namespace {

// A float as ping prints it: digits with an optional fraction.
bool parseFloat(std::string_view s, double& out) {
  std::string t = trimSpace(s);
  if (t.empty()) return false;
  // from_chars ignores the process locale, unlike strtod.
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  out = v;
  return true;
}

// A decimal count; anything unparsable or out of range counts as 0.
int parseCount(std::string_view s) {
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    if (v > 0x7fffffff) return 0;
  }
  return static_cast<int>(v);
}

}  // namespace

std::vector<double> extractRTTs(std::string_view output, const RE2& pattern) {
  std::vector<double> out;
  int groups = pattern.NumberOfCapturingGroups();
  if (groups < 1) return out;
  re2::StringPiece input(output.data(), output.size());
  std::vector<re2::StringPiece> sub(static_cast<size_t>(groups) + 1);
  size_t pos = 0;
  while (pos <= output.size() &&
         pattern.Match(input, pos, output.size(), RE2::UNANCHORED, sub.data(), static_cast<int>(sub.size()))) {
    re2::StringPiece v = sub[1];
    if (v.empty() && groups >= 2) v = sub[2];
    double d;
    if (parseFloat(std::string_view(v.data(), v.size()), d)) out.push_back(d);
    size_t end = static_cast<size_t>(sub[0].data() - output.data()) + sub[0].size();
    pos = sub[0].empty() ? end + 1 : end;
  }
  return out;
}

void calcPingStats(PingResult& r, const std::vector<double>& rtts) {
  if (rtts.empty()) return;
  double mn = rtts[0], mx = rtts[0], sum = 0;
  for (double x : rtts) {
    mn = std::min(mn, x);
    mx = std::max(mx, x);
    sum += x;
  }
  double avg = sum / static_cast<double>(rtts.size());
  double dev = 0;
  for (double x : rtts) dev += std::abs(x - avg);
  r.MinMs = mn;
  r.MaxMs = mx;
  r.AvgMs = avg;
  r.JitterMs = dev / static_cast<double>(rtts.size());
}

void parsePingOutput(std::string_view output, PingResult& r) {
  auto rtts = extractRTTs(output, rttPattern());
  re2::StringPiece sent, recv;
  if (RE2::PartialMatch(re2::StringPiece(output.data(), output.size()), sentRecvPattern(), &sent, &recv)) {
    r.Sent = parseCount(std::string_view(sent.data(), sent.size()));
    r.Recv = parseCount(std::string_view(recv.data(), recv.size()));
    if (r.Sent > 0) r.LossPct = static_cast<double>(r.Sent - r.Recv) / r.Sent * 100;
  }
  if (!rtts.empty()) calcPingStats(r, rtts);
  else if (r.Recv == 0) r.LossPct = 100;
}

std::vector<entry> pingTargetList(const std::string& gateway, const std::vector<std::string>& dnsServers,
                                  const std::vector<entry>& fixed) {
  std::vector<entry> t;
  if (!gateway.empty()) t.push_back({gateway, "Gateway"});
  if (dnsServers.size() > 0) t.push_back({dnsServers[0], "DNS Primário"});
  if (dnsServers.size() > 1) t.push_back({dnsServers[1], "DNS Secundário"});
  t.insert(t.end(), fixed.begin(), fixed.end());
  return t;
}

// ping bounds itself (20 requests, 3 s per reply); this limit only guards
// against a ping that hangs in a way its own options cannot stop.
constexpr auto kPingGuard = std::chrono::minutes(5);

namespace {

// ping's own last word on why it stopped, from its standard error ("ping:
// connect: Network is unreachable"; hints of the form "ping: => ..." are
// skipped), or the command's failure when it said nothing.
std::string pingReason(const CmdResult& out) {
  std::string reason;
  for (const auto& line : split(out.errors, "\n")) {
    std::string t = trimSpace(line);
    if (t.starts_with("ping: ") && t.find("=>") == std::string::npos) reason = t;
  }
  return reason.empty() ? out.error : reason;
}

void fillFromRoundTrips(PingResult& r, const net::RoundTrips& t, std::string method) {
  r.Method = std::move(method);
  r.Sent = t.sent;
  r.Recv = static_cast<int>(t.ms.size());
  r.LossPct = r.Sent > 0 ? static_cast<double>(r.Sent - r.Recv) / r.Sent * 100 : 100;
  calcPingStats(r, t.ms);
}

// When ping cannot run on this machine, the path is still measured: echo
// requests on an unprivileged ICMP socket, or else the time TCP connects take
// to be answered on the first of a few common ports that answers.
void measureWithoutPing(PingResult& r) {
  std::optional<net::IPAddr> ip = net::parseIP(r.Target);
  if (!ip) {
    net::Lookup lk = net::lookupHost(r.Target, 0, AF_UNSPEC, SOCK_STREAM, Clock::now() + std::chrono::seconds(5));
    if (lk.addrs.empty()) {
      r.Error = lk.err.empty() ? net::lookupError(r.Target, net::Failure::NameNotFound) : lk.err;
      return;
    }
    ip = lk.addrs.front().ip();
  }
  using std::chrono::seconds;
  net::RoundTrips icmp = net::icmpEchoes(*ip, 20, seconds(1), seconds(3));
  if (icmp.err.empty()) {
    fillFromRoundTrips(r, icmp, "icmp");
    return;
  }
  if (!icmp.err.starts_with("icmp socket: ")) {
    r.Error = icmp.err;  // the socket opened, the path did not
    return;
  }
  net::RoundTrips tried;
  for (int port : {443, 53, 80}) {
    net::RoundTrips first = net::tcpConnectTimes(*ip, port, 1, seconds(0), seconds(3));
    if (!first.err.empty()) {
      r.Error = first.err;
      return;
    }
    tried.sent += first.sent;
    if (first.ms.empty()) continue;
    net::RoundTrips rest = net::tcpConnectTimes(*ip, port, 9, seconds(1), seconds(3));
    rest.sent += first.sent;
    rest.ms.insert(rest.ms.begin(), first.ms.begin(), first.ms.end());
    fillFromRoundTrips(r, rest, "tcp/" + std::to_string(port));
    return;
  }
  fillFromRoundTrips(r, tried, "tcp");
}

}  // namespace

PingResult runPing(const std::string& host, const std::string& label) {
  PingResult r;
  r.Target = host;
  r.Label = label;
  std::vector<std::string> args = {"-c", "20", "-W", "3", host};
  // On a way the quick look found silent, a name is looked up here under the
  // short limit (ping's own lookup would wait out the resolver's retries),
  // and an address on the silent way gets three probes, not twenty:
  // the loss is measured all the same, in two seconds instead of twenty-two.
  std::optional<net::IPAddr> ip = net::parseIP(host);
  // Started beside the quick look: each target waits until the look has
  // heard its way answer, or has ended.
  net::awaitPathHints(!ip                          ? net::Way::Name
                      : net::isPublicAddress(*ip) ? net::Way::Address
                                                  : net::Way::Local);
  const net::PathHints hints = net::pathHints();
  if (hints.dnsSilent || hints.directSilent) {
    if (!ip) {
      net::Lookup lk = net::lookupHost(host, 0, AF_UNSPEC, SOCK_DGRAM, Clock::now() + std::chrono::seconds(5));
      if (!lk.err.empty()) {
        r.Error = lk.err;
        return r;
      }
      ip = lk.addrs.front().ip();
    }
    if (net::onSilentWay(*ip)) args = {"-c", "3", "-i", "0.2", "-W", "1", host};
  }
  auto cmd = hiddenCmdTimeout(kPingGuard, "ping", args);
  CmdResult out = cmd->keepErrors().output();
  parsePingOutput(out.output, r);
  if (out.ok() || r.Sent > 0 || r.AvgMs > 0) {
    r.Method = "ping";
    return r;
  }
  // ping stopped before measuring anything; its reason is kept as it said it.
  r.LossPct = 0;
  std::string reason = pingReason(out);
  if (!pingCouldNotRun(reason)) {
    r.Error = reason;
    return r;
  }
  r.PingError = reason;
  measureWithoutPing(r);
  return r;
}

std::vector<PingResult> RunPingTests(const std::string& gateway, const std::vector<std::string>& dnsServers,
                                     const std::vector<entry>& fixed) {
  auto targets = pingTargetList(gateway, dnsServers, fixed);
  std::vector<PingResult> results(targets.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(targets.size());
    for (size_t i = 0; i < targets.size(); ++i)
      tasks.emplace_back([&, i] { results[i] = runPing(targets[i].host, targets[i].label); });
  }
  return results;
}

std::vector<PingResult> RunPingTests(const std::string& gateway, const std::vector<std::string>& dnsServers) {
  return RunPingTests(gateway, dnsServers, pingTargets);
}

// ---------------------------------------------------------------------- DNS

namespace {

// One lookup through the system resolver.
net::Lookup lookupOnce(const std::string& name) {
  return net::lookupHost(name, 0, AF_UNSPEC, SOCK_STREAM, net::Deadline::max());
}

}  // namespace

void dnsStats(DnsResult& r, const std::vector<long long>& timesMs) {
  if (timesMs.empty()) return;
  long long mn = timesMs[0], mx = timesMs[0], sum = 0;
  for (long long t : timesMs) {
    mn = std::min(mn, t);
    mx = std::max(mx, t);
    sum += t;
  }
  r.MinMs = static_cast<double>(mn);
  r.MaxMs = static_cast<double>(mx);
  r.AvgMs = roundTo(static_cast<double>(sum) / static_cast<double>(timesMs.size()), 1);
}

DnsResult resolveDomain(const std::string& domain) {
  DnsResult r;
  r.Domain = domain;
  r.Attempts = 5;
  std::vector<long long> times;
  for (int i = 0; i < r.Attempts; ++i) {
    auto start = Clock::now();
    net::Lookup lk = lookupOnce(domain);
    auto elapsed = Clock::now() - start;
    if (lk.addrs.empty()) {
      ++r.Fails;
      net::Failure why = lk.err.empty() ? net::Failure::NameNotFound : lk.failure();
      r.FailureClass = std::string(net::failureName(why));
      continue;
    }
    std::string ip = lk.addrs.front().ip().str();
    times.push_back(toMillis(elapsed));
    r.LastIP = ip;
    if (i < r.Attempts - 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  dnsStats(r, times);
  return r;
}

std::vector<DnsResult> RunDNSTests(const std::vector<std::string>& domains) {
  std::vector<DnsResult> results(domains.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(domains.size());
    for (size_t i = 0; i < domains.size(); ++i) tasks.emplace_back([&, i] { results[i] = resolveDomain(domains[i]); });
  }
  return results;
}

std::vector<DnsResult> RunDNSTests() { return RunDNSTests(dnsTargets); }

// ---------------------------------------------------------------------- TCP

TcpResult testTCP(const std::string& host, int port, const std::string& label, Duration limit) {
  TcpResult r;
  r.Host = host;
  r.Port = port;
  r.Label = label;
  auto start = Clock::now();
  // Nothing is sent: the open connection is the answer (closed on return).
  net::Dialed c = net::dial("tcp", host, port, limit);
  if (c.resolvedAt != Clock::time_point{})
    r.LookupMs = static_cast<double>(toMillis(std::chrono::duration_cast<Duration>(c.resolvedAt - start)));
  if (!c.err.empty()) {
    r.Error = c.err;
    r.FailureClass = std::string(net::failureName(c.failure()));
    return r;
  }
  r.Success = true;
  // The handshake alone: a slow resolver is not a slow port.
  r.LatencyMs = static_cast<double>(toMillis(std::chrono::duration_cast<Duration>(c.connectedAt - c.resolvedAt)));
  return r;
}

std::vector<TcpResult> RunTCPTests(const std::vector<tcpEntry>& targets, Duration limit) {
  std::vector<TcpResult> results(targets.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(targets.size());
    for (size_t i = 0; i < targets.size(); ++i)
      tasks.emplace_back([&, i] { results[i] = testTCP(targets[i].host, targets[i].port, targets[i].label, limit); });
  }
  return results;
}

std::vector<TcpResult> RunTCPTests() { return RunTCPTests(tcpTargets); }

}  // namespace corvane
