#include "collect/ntp_probe.h"

#include <thread>

#include "base/text.h"
#include "collect/cmd.h"
#include "model/endpoints.h"
#include "collect/sockets.h"

namespace corvane {

using namespace std::chrono_literals;

const std::vector<std::string> NTPServers = {
    endpoints::kTimeWindows,
    endpoints::kTimeNIST,
    endpoints::kTimePool,
};

namespace {
constexpr int64_t kNTPEpochOffset = 2208988800LL;  // 1900-01-01 to 1970-01-01
constexpr int kNTPPort = 123;
constexpr Duration kDialLimit = 2s;
constexpr Duration kExchangeLimit = 3s;
}  // namespace

std::array<uint8_t, 48> ntpRequest() {
  std::array<uint8_t, 48> req{};
  req[0] = 0x1B;
  return req;
}

std::optional<NTPReply> parseNTPReply(const uint8_t* data, size_t n) {
  if (data == nullptr || n < 48) return std::nullopt;
  auto be32 = [&](size_t i) {
    return (uint32_t{data[i]} << 24) | (uint32_t{data[i + 1]} << 16) | (uint32_t{data[i + 2]} << 8) |
           uint32_t{data[i + 3]};
  };
  NTPReply r;
  r.Stratum = data[1];
  r.TxSeconds = be32(40);
  r.TxFraction = be32(44);
  return r;
}

double ntpOffsetSeconds(const NTPReply& r, Time t1, Duration elapsed) {
  using std::chrono::nanoseconds;
  int64_t unixSec = static_cast<int64_t>(r.TxSeconds) - kNTPEpochOffset;
  // Fraction to nanoseconds in floating point, truncated: nanosecond
  // resolution is all the offset needs.
  auto fracNs = static_cast<int64_t>(static_cast<double>(r.TxFraction) * (1.0 / 4294967296.0) * 1e9);
  int64_t serverNs = unixSec * 1000000000LL + fracNs;
  auto mid = t1 + std::chrono::duration_cast<Time::duration>(elapsed / 2);
  int64_t midNs = std::chrono::duration_cast<nanoseconds>(mid.time_since_epoch()).count();
  int64_t d = serverNs - midNs;
  int64_t sec = d / 1000000000LL;
  int64_t nsec = d % 1000000000LL;
  return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

NTPServerProbe probeNTPServer(const std::string& server, int port, Duration dialLimit, Duration exchangeLimit) {
  NTPServerProbe p;
  p.Server = server;
  sock::Dialed c = sock::dial("udp", server, port, dialLimit);
  if (!c.err.empty()) {
    p.Error = "udp dial: " + shortenDialError(c.err);
    return p;
  }
  auto deadline = sock::Clock::now() + std::chrono::duration_cast<sock::Clock::duration>(exchangeLimit);
  auto req = ntpRequest();
  Time t1 = std::chrono::system_clock::now();
  auto s1 = sock::Clock::now();
  if (std::string err = sock::sendDatagram(c, req.data(), req.size(), deadline); !err.empty()) {
    p.Error = "udp write: " + err;
    return p;
  }
  // A full header is all we read; a longer datagram is cut to it.
  uint8_t buf[48] = {};
  std::string err;
  long n = sock::recvDatagram(c, buf, sizeof buf, deadline, err);
  if (n < 0) {
    p.Error = "udp read: " + err;
    return p;
  }
  p.RTTms = toMillis(sock::Clock::now() - s1);
  auto reply = parseNTPReply(buf, static_cast<size_t>(n));
  if (!reply) {
    // Fields past the received bytes would be garbage: not a usable answer.
    p.Error = strf("invalid NTP response (short reply: %ld bytes)", n);
    return p;
  }
  p.Reachable = true;
  p.Stratum = reply->Stratum;
  if (reply->TxSeconds == 0) {
    p.Error = "invalid NTP response (transmit ts zero)";
    return p;
  }
  p.OffsetSec = ntpOffsetSeconds(*reply, t1, sock::Clock::now() - s1);
  return p;
}

NTPServerProbe probeNTPServer(const std::string& server) {
  return probeNTPServer(server, kNTPPort, kDialLimit, kExchangeLimit);
}

NTPDriftResult runNTPDriftProbe(const std::vector<NTPTarget>& servers, Duration dialLimit,
                                Duration exchangeLimit) {
  auto start = sock::Clock::now();
  NTPDriftResult res;
  res.Servers.resize(servers.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(servers.size());
    for (size_t i = 0; i < servers.size(); ++i)
      tasks.emplace_back([&, i] {
        res.Servers[i] = probeNTPServer(servers[i].Server, servers[i].Port, dialLimit, exchangeLimit);
      });
  }
  for (const auto& s : res.Servers) {
    if (!s.Reachable) continue;
    res.AnyReachable = true;
    double a = s.OffsetSec < 0 ? -s.OffsetSec : s.OffsetSec;
    if (a > res.MaxAbsOffsetSec) res.MaxAbsOffsetSec = a;
  }
  res.DurationMs = toMillis(sock::Clock::now() - start);
  return res;
}

NTPDriftResult RunNTPDriftProbe() {
  std::vector<NTPTarget> targets;
  for (const auto& s : NTPServers) targets.push_back({s, kNTPPort});
  return runNTPDriftProbe(targets, kDialLimit, kExchangeLimit);
}

}  // namespace corvane
