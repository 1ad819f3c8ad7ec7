#include "collect/audit/ntp_probe.h"

#include <openssl/rand.h>

#include <random>
#include <thread>

#include "base/text.h"
#include "collect/cmd.h"
#include "model/endpoints.h"
#include "collect/audit/protocols.h"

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

std::array<uint8_t, 48> ntpRequest(uint64_t transmit) {
  std::array<uint8_t, 48> req{};
  req[0] = 0x1B;
  for (int i = 0; i < 8; ++i) req[40 + i] = static_cast<uint8_t>(transmit >> (56 - 8 * i));
  return req;
}

uint64_t randomNTPStamp() {
  uint64_t v = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
    std::random_device rd;
    v = (uint64_t{rd()} << 32) ^ rd();
  }
  return v ? v : 1;  // zero would match a server that fills in nothing
}

std::string checkNTPReply(const NTPReply& r, uint64_t sentTransmit) {
  // RFC 5905's client checks: a server's answer (mode 4) of a version we
  // speak, from a synchronised server (leap indicator not 3) with a usable
  // stratum, answering our own request (its origin timestamp is the
  // transmit timestamp we sent, which nobody off the path can guess).
  if (r.Mode != 4) return strf("mode %d", r.Mode);
  if (r.Version != 3 && r.Version != 4) return strf("version %d", r.Version);
  if (r.Leap == 3) return "unsynchronized server";
  if (r.Stratum < 1 || r.Stratum > 15) return strf("stratum %d", r.Stratum);
  if (r.Origin != sentTransmit) return "origin timestamp mismatch";
  return "";
}

std::optional<NTPReply> parseNTPReply(const uint8_t* data, size_t n) {
  if (data == nullptr || n < 48) return std::nullopt;
  auto be32 = [&](size_t i) {
    return (uint32_t{data[i]} << 24) | (uint32_t{data[i + 1]} << 16) | (uint32_t{data[i + 2]} << 8) |
           uint32_t{data[i + 3]};
  };
  NTPReply r;
  r.Leap = data[0] >> 6;
  r.Version = (data[0] >> 3) & 7;
  r.Mode = data[0] & 7;
  r.Stratum = data[1];
  r.Origin = (uint64_t{be32(24)} << 32) | be32(28);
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
  net::Dialed c = net::dial("udp", server, port, dialLimit);
  if (!c.err.empty()) {
    p.Error = "udp dial: " + shortenDialError(c.err);
    return p;
  }
  auto deadline = net::Clock::now() + std::chrono::duration_cast<net::Clock::duration>(exchangeLimit);
  const uint64_t stamp = randomNTPStamp();
  auto req = ntpRequest(stamp);
  Time t1 = std::chrono::system_clock::now();
  auto s1 = net::Clock::now();
  if (std::string err = net::sendDatagram(c, req.data(), req.size(), deadline); !err.empty()) {
    p.Error = "udp write: " + err;
    return p;
  }
  // A full header is all we read; a longer datagram is cut to it.
  uint8_t buf[48] = {};
  std::string err;
  long n = net::recvDatagram(c, buf, sizeof buf, deadline, err);
  if (n < 0) {
    p.Error = "udp read: " + err;
    return p;
  }
  p.RTTms = toMillis(net::Clock::now() - s1);
  auto reply = parseNTPReply(buf, static_cast<size_t>(n));
  if (!reply) {
    // Fields past the received bytes would be garbage: not a usable answer.
    p.Error = strf("invalid NTP response (short reply: %ld bytes)", n);
    return p;
  }
  // A reply that is no valid answer to this request gives no time at all.
  if (std::string why = checkNTPReply(*reply, stamp); !why.empty()) {
    p.Error = "invalid NTP response (" + why + ")";
    return p;
  }
  p.Reachable = true;
  p.Stratum = reply->Stratum;
  if (reply->TxSeconds == 0) {
    p.Error = "invalid NTP response (transmit ts zero)";
    return p;
  }
  p.OffsetSec = ntpOffsetSeconds(*reply, t1, net::Clock::now() - s1);
  return p;
}

NTPServerProbe probeNTPServer(const std::string& server) {
  return probeNTPServer(server, kNTPPort, kDialLimit, kExchangeLimit);
}

NTPDriftResult runNTPDriftProbe(const std::vector<NTPTarget>& servers, Duration dialLimit,
                                Duration exchangeLimit) {
  auto start = net::Clock::now();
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
  res.DurationMs = toMillis(net::Clock::now() - start);
  return res;
}

NTPDriftResult RunNTPDriftProbe() {
  std::vector<NTPTarget> targets;
  for (const auto& s : NTPServers) targets.push_back({s, kNTPPort});
  return runNTPDriftProbe(targets, kDialLimit, kExchangeLimit);
}

}  // namespace corvane
