#include "collect/ping_dns_tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>

#include "base/text.h"
#include "collect/cmd.h"
#include "model/endpoints.h"
#include "collect/netinfo.h"
#include "collect/netpath.h"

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

PingResult runPing(const std::string& host, const std::string& label) {
  PingResult r;
  r.Target = host;
  r.Label = label;
  auto cmd = hiddenCmdTimeout(kPingGuard, "ping", {"-c", "20", "-W", "3", host});
  CmdResult out = cmd->output();
  if (!out.ok() && out.output.empty()) {
    r.Error = out.error;
    return r;
  }
  parsePingOutput(out.output, r);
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

std::string addrText(const sockaddr* sa) {
  IPAddr a;
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    a = *parseIP("0.0.0.0");
    std::memcpy(&a.b[12], &in->sin_addr, 4);
  } else if (sa->sa_family == AF_INET6) {
    std::memcpy(a.b.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
  } else {
    return "";
  }
  return a.str();
}

// One lookup through the system resolver: the first address, "" on failure.
std::string lookupFirst(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return "";
  std::string first = addrText(res->ai_addr);
  freeaddrinfo(res);
  return first;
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
    std::string ip = lookupFirst(domain);
    auto elapsed = Clock::now() - start;
    if (ip.empty()) {
      ++r.Fails;
      continue;
    }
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

namespace {

struct Resolved {
  std::vector<sockaddr_storage> addrs;
  std::string error;
};

std::string lookupError(const std::string& host, int rc) {
  if (rc == EAI_NONAME || rc == EAI_NODATA) return "lookup " + host + ": no such host";
  return "lookup " + host + ": " + gai_strerror(rc);
}

// Resolves within the deadline. getaddrinfo cannot be interrupted, so it runs
// on a task of its own that owns its state; a late answer is dropped.
Resolved resolveWithin(const std::string& host, int port, Clock::time_point deadline) {
  Resolved out;
  if (auto ip = parseIP(host)) {
    sockaddr_storage ss{};
    if (ip->is4()) {
      auto* in = reinterpret_cast<sockaddr_in*>(&ss);
      in->sin_family = AF_INET;
      in->sin_port = htons(static_cast<uint16_t>(port));
      std::memcpy(&in->sin_addr, &ip->b[12], 4);
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(static_cast<uint16_t>(port));
      std::memcpy(&in6->sin6_addr, ip->b.data(), 16);
    }
    out.addrs.push_back(ss);
    return out;
  }
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Resolved r;
  };
  auto st = std::make_shared<State>();
  std::thread([st, host, port] {
    Resolved r;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
    if (rc != 0) {
      r.error = lookupError(host, rc);
    } else {
      for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage ss{};
        std::memcpy(&ss, p->ai_addr, p->ai_addrlen);
        r.addrs.push_back(ss);
      }
      freeaddrinfo(res);
      if (r.addrs.empty()) r.error = "lookup " + host + ": no such host";
    }
    std::lock_guard<std::mutex> lk(st->m);
    st->r = std::move(r);
    st->done = true;
    st->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lk(st->m);
  if (!st->cv.wait_until(lk, deadline, [&] { return st->done; })) {
    out.error = "lookup " + host + ": i/o timeout";
    return out;
  }
  return std::move(st->r);
}

std::string sockaddrText(const sockaddr_storage& ss) {
  const auto* sa = reinterpret_cast<const sockaddr*>(&ss);
  if (sa->sa_family == AF_INET)
    return addrText(sa) + ":" + std::to_string(ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port));
  return "[" + addrText(sa) + "]:" + std::to_string(ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port));
}

// One non-blocking connect bounded by the deadline; "" on success. A set
// `cancel` abandons the attempt (the other address family already won).
std::string connectOnce(const sockaddr_storage& ss, Clock::time_point deadline, const std::atomic<bool>& cancel) {
  const auto* sa = reinterpret_cast<const sockaddr*>(&ss);
  socklen_t len = sa->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  std::string prefix = "dial tcp " + sockaddrText(ss) + ": ";
  int fd = socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return prefix + "socket: " + errnoText(errno);
  int rc = connect(fd, sa, len);
  if (rc != 0 && errno != EINPROGRESS) {
    int e = errno;
    close(fd);
    return prefix + "connect: " + errnoText(e);
  }
  if (rc != 0) {
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        close(fd);
        return prefix + "i/o timeout";
      }
      if (cancel) {
        close(fd);
        return prefix + "operation was canceled";
      }
      pollfd p{fd, POLLOUT, 0};
      int pr = poll(&p, 1, static_cast<int>(std::min<long long>(left, 20)));
      if (pr < 0 && errno == EINTR) continue;
      if (pr <= 0) continue;
      int soerr = 0;
      socklen_t sl = sizeof soerr;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &sl);
      if (soerr != 0) {
        close(fd);
        return prefix + "connect: " + errnoText(soerr);
      }
      break;
    }
  }
  close(fd);  // nothing is sent: the open connection is the answer
  return "";
}

// Tries the addresses in order; each gets a fair share of the time left (at
// least 2 s when that much is left); the first error is reported.
std::string dialSerial(const std::vector<sockaddr_storage>& addrs, Clock::time_point deadline,
                       const std::atomic<bool>& cancel) {
  std::string firstErr;
  for (size_t i = 0; i < addrs.size(); ++i) {
    auto now = Clock::now();
    if (now >= deadline) {
      if (firstErr.empty()) firstErr = "dial tcp " + sockaddrText(addrs[i]) + ": i/o timeout";
      break;
    }
    auto remaining = deadline - now;
    auto share = remaining / static_cast<long>(addrs.size() - i);
    if (share < std::chrono::seconds(2)) share = std::min<Clock::duration>(std::chrono::seconds(2), remaining);
    std::string e = connectOnce(addrs[i], now + share, cancel);
    if (e.empty()) return "";
    if (firstErr.empty()) firstErr = e;
    if (cancel) break;
  }
  return firstErr;
}

// Addresses of the resolver's first family are tried first; when the name
// also has addresses of the other family, those start 300 ms later in
// parallel, so a host with broken IPv6 is not measured as slow (the usual
// "happy eyeballs" dial). The first success wins.
std::string dial(const std::string& host, int port, Duration limit, Clock::time_point* connectedAt) {
  auto deadline = Clock::now() + limit;
  Resolved r = resolveWithin(host, port, deadline);
  if (!r.error.empty()) return "dial tcp: " + r.error;
  std::vector<sockaddr_storage> primary, fallback;
  sa_family_t first = reinterpret_cast<const sockaddr*>(&r.addrs[0])->sa_family;
  for (const auto& a : r.addrs)
    (reinterpret_cast<const sockaddr*>(&a)->sa_family == first ? primary : fallback).push_back(a);
  std::atomic<bool> never{false};
  if (fallback.empty()) {
    std::string e = dialSerial(primary, deadline, never);
    *connectedAt = Clock::now();
    return e;
  }

  struct Race {
    std::mutex m;
    std::condition_variable cv;
    int finished = 0;
    bool won = false;
    std::string primaryErr, fallbackErr;
    std::atomic<bool> cancel{false};
  } race;
  auto finish = [&](bool isPrimary, std::string err) {
    std::lock_guard<std::mutex> lk(race.m);
    ++race.finished;
    if (err.empty() && !race.won) {
      race.won = true;
      race.cancel = true;
      *connectedAt = Clock::now();
    }
    (isPrimary ? race.primaryErr : race.fallbackErr) = std::move(err);
    race.cv.notify_all();
  };
  std::string result;
  {
    std::jthread p([&] { finish(true, dialSerial(primary, deadline, race.cancel)); });
    std::jthread f([&] {
      {
        std::unique_lock<std::mutex> lk(race.m);
        auto start = std::min(Clock::now() + std::chrono::milliseconds(300), deadline);
        // A primary that fails early starts the fallback at once.
        race.cv.wait_until(lk, start, [&] { return race.finished > 0; });
        if (race.won) {
          race.finished++;
          race.fallbackErr = "dial tcp: not needed";
          race.cv.notify_all();
          return;
        }
      }
      finish(false, dialSerial(fallback, deadline, race.cancel));
    });
    std::unique_lock<std::mutex> lk(race.m);
    race.cv.wait(lk, [&] { return race.won || race.finished == 2; });
    result = race.won ? "" : race.primaryErr;
    race.cancel = true;
  }
  return result;
}

}  // namespace

TcpResult testTCP(const std::string& host, int port, const std::string& label, Duration limit) {
  TcpResult r;
  r.Host = host;
  r.Port = port;
  r.Label = label;
  auto start = Clock::now();
  Clock::time_point connectedAt{};
  std::string err = dial(host, port, limit, &connectedAt);
  auto elapsed = connectedAt - start;
  if (!err.empty()) {
    r.Error = err;
    return r;
  }
  r.Success = true;
  r.LatencyMs = static_cast<double>(toMillis(elapsed));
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
