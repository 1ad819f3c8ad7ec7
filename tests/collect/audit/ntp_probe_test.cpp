#include "collect/audit/ntp_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "collect/loopback_servers.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using corvane::testing::UdpResponder;

constexpr int64_t kEpoch = 2208988800LL;

void putBE32(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v >> 24);
  b[at + 1] = static_cast<char>(v >> 16);
  b[at + 2] = static_cast<char>(v >> 8);
  b[at + 3] = static_cast<char>(v);
}

// An NTP reply whose transmit time is the responder's clock plus `shift`.
std::string shiftedReply(Duration shift, int stratum) {
  std::string b(48, '\0');
  b[0] = 0x1C;
  b[1] = static_cast<char>(stratum);
  auto t = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(shift);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  int64_t sec = ns / 1000000000LL;
  int64_t frac = ns % 1000000000LL;
  putBE32(b, 40, static_cast<uint32_t>(sec + kEpoch));
  putBE32(b, 44, static_cast<uint32_t>((static_cast<double>(frac) / 1e9) * 4294967296.0));
  return b;
}

// A server answers with the request's transmit timestamp as its origin
// timestamp (bytes 24-31), as every real one does.
UdpResponder::Handler replyWith(std::function<std::string()> make) {
  return [make](const std::string& req, const sockaddr_storage&) -> std::optional<std::string> {
    std::string b = make();
    if (b.size() >= 32 && req.size() >= 48) b.replace(24, 8, req.substr(40, 8));
    return b;
  };
}

TEST(SockNTP, RequestIsVersion3ClientWithOnlyOurTransmitStamp) {
  auto req = ntpRequest(0x0102030405060708ull);
  EXPECT_EQ(req[0], 0x1B);
  for (size_t i = 1; i < 40; ++i) EXPECT_EQ(req[i], 0) << i;
  for (size_t i = 40; i < 48; ++i) EXPECT_EQ(req[i], i - 39) << i;
  // Fresh and unguessable for every request.
  EXPECT_NE(randomNTPStamp(), randomNTPStamp());
}

TEST(SockNTP, RepliesThatAreNoAnswerToOurRequestAreErrors) {
  // Each case changes one thing of a valid answer.
  struct Case {
    const char* name;
    std::function<void(std::string&)> spoil;
    const char* err;  // "" = valid
  } cases[] = {
      {"valid v3", [](std::string&) {}, ""},
      {"valid v4", [](std::string& b) { b[0] = 0x24; }, ""},
      {"leap 1 (insert second) is fine", [](std::string& b) { b[0] = 0x5C; }, ""},
      {"our own request reflected (mode 3)", [](std::string& b) { b[0] = 0x1B; },
       "invalid NTP response (mode 3)"},
      {"broadcast (mode 5)", [](std::string& b) { b[0] = 0x1D; }, "invalid NTP response (mode 5)"},
      {"version 2", [](std::string& b) { b[0] = 0x14; }, "invalid NTP response (version 2)"},
      {"version 7", [](std::string& b) { b[0] = 0x3C; }, "invalid NTP response (version 7)"},
      {"unsynchronised (leap 3)", [](std::string& b) { b[0] = static_cast<char>(0xDC); },
       "invalid NTP response (unsynchronized server)"},
      {"kiss-o'-death (stratum 0)", [](std::string& b) { b[1] = 0; }, "invalid NTP response (stratum 0)"},
      {"stratum 16", [](std::string& b) { b[1] = 16; }, "invalid NTP response (stratum 16)"},
      {"origin not ours", [](std::string& b) { b[31] = static_cast<char>(b[31] ^ 1); },
       "invalid NTP response (origin timestamp mismatch)"},
      {"origin zero", [](std::string& b) { b.replace(24, 8, std::string(8, '\0')); },
       "invalid NTP response (origin timestamp mismatch)"},
  };
  for (const auto& c : cases) {
    UdpResponder srv([&](const std::string& req, const sockaddr_storage&) -> std::optional<std::string> {
      std::string b = shiftedReply(30s, 2);
      b.replace(24, 8, req.substr(40, 8));
      c.spoil(b);
      return b;
    });
    NTPServerProbe p = probeNTPServer("127.0.0.1", srv.port(), 2s, 2s);
    EXPECT_EQ(p.Error, c.err) << c.name;
    EXPECT_EQ(p.Reachable, std::string(c.err).empty()) << c.name;
    // A refused reply contributes no offset at all.
    if (!p.Reachable) EXPECT_EQ(p.OffsetSec, 0) << c.name;
    else EXPECT_NEAR(p.OffsetSec, 30, 0.25) << c.name;
  }
}

TEST(SockNTP, ParseReplyNeedsAFullHeader) {
  std::string full(48, '\0');
  full[1] = 2;
  putBE32(full, 40, 0xE1234567u);
  putBE32(full, 44, 0x80000000u);
  std::string longer = full + std::string(1500 - 48, '\x7f');
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"empty", "", false},
      {"one byte", std::string(1, '\x1c'), false},
      {"47 bytes", full.substr(0, 47), false},
      {"48 bytes", full, true},
      {"1500 bytes", longer, true},
  };
  for (const auto& c : cases) {
    auto r = parseNTPReply(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    ASSERT_EQ(r.has_value(), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(r->Stratum, 2) << c.name;
    EXPECT_EQ(r->TxSeconds, 0xE1234567u) << c.name;
    EXPECT_EQ(r->TxFraction, 0x80000000u) << c.name;
  }
}

TEST(SockNTP, OffsetIsServerMinusLocalMidpoint) {
  // Sent at Unix 1700000000.000, reply 100 ms later: midpoint .050. The
  // server says 1700000090.5, so the local clock is 90.45 s behind.
  Time t1{std::chrono::seconds(1700000000)};
  NTPReply r;
  r.TxSeconds = static_cast<uint32_t>(1700000090 + kEpoch);
  r.TxFraction = 0x80000000u;
  EXPECT_DOUBLE_EQ(ntpOffsetSeconds(r, t1, 100ms), 90.45);
  r.TxSeconds = static_cast<uint32_t>(1699999992 + kEpoch);  // 7.2 s ahead locally
  r.TxFraction = 0x33333333u;                                // 0.2 s (truncated to ns)
  EXPECT_NEAR(ntpOffsetSeconds(r, t1, 0ms), -7.8, 2e-9);  // the fraction is cut to whole ns
}

TEST(SockNTP, FormatOffsetSignAndThreeDecimals) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {{90.0, "+90.000s"}, {-7.2, "-7.200s"}, {0, "+0.000s"}, {1.1, "+1.100s"}, {-0.0004, "-0.000s"},
               {5.0006, "+5.001s"}};
  for (const auto& c : cases) EXPECT_EQ(FormatOffset(c.in), c.want) << c.in;
}

TEST(SockNTP, ProbeAgainstShiftedLoopbackResponders) {
  UdpResponder ahead(replyWith([] { return shiftedReply(90s, 2); }));
  UdpResponder behind(replyWith([] { return shiftedReply(-7200ms, 1); }));
  UdpResponder zero(replyWith([] {
    std::string b(48, '\0');
    b[0] = 0x1C;
    b[1] = 3;
    return b;
  }));
  UdpResponder silent([](const std::string&, const sockaddr_storage&) { return std::nullopt; });
  std::vector<NTPTarget> targets = {
      {"127.0.0.1", ahead.port()}, {"127.0.0.1", behind.port()}, {"127.0.0.1", zero.port()}, {"127.0.0.1", silent.port()}};
  NTPDriftResult r = runNTPDriftProbe(targets, 2s, 400ms);

  ASSERT_EQ(r.Servers.size(), 4u);
  EXPECT_TRUE(r.AnyReachable);
  EXPECT_TRUE(r.Servers[0].Reachable);
  EXPECT_NEAR(r.Servers[0].OffsetSec, 90.0, 0.25);  // error <= RTT/2
  EXPECT_EQ(r.Servers[0].Stratum, 2);
  EXPECT_EQ(r.Servers[0].Error, "");
  EXPECT_NEAR(r.Servers[1].OffsetSec, -7.2, 0.25);
  EXPECT_EQ(r.Servers[1].Stratum, 1);
  // The zero timestamp is reachable, offset 0, and explains itself.
  EXPECT_TRUE(r.Servers[2].Reachable);
  EXPECT_EQ(r.Servers[2].OffsetSec, 0);
  EXPECT_EQ(r.Servers[2].Stratum, 3);
  EXPECT_EQ(r.Servers[2].Error, "invalid NTP response (transmit ts zero)");
  // Silence ends at the exchange deadline with the read error.
  EXPECT_FALSE(r.Servers[3].Reachable);
  EXPECT_EQ(r.Servers[3].Error.rfind("udp read: read udp 127.0.0.1:", 0), 0u) << r.Servers[3].Error;
  EXPECT_TRUE(r.Servers[3].Error.ends_with("->127.0.0.1:" + std::to_string(silent.port()) + ": i/o timeout"))
      << r.Servers[3].Error;
  EXPECT_NEAR(r.MaxAbsOffsetSec, 90.0, 0.25);
  EXPECT_EQ(r.MaxAbsOffsetSec, std::fabs(r.Servers[0].OffsetSec));

  // Every responder saw exactly the 48-byte client request, with our stamp.
  auto reqs = ahead.requests();
  ASSERT_EQ(reqs.size(), 1u);
  ASSERT_EQ(reqs[0].size(), 48u);
  EXPECT_EQ(reqs[0].substr(0, 40), std::string("\x1b") + std::string(39, '\0'));
  EXPECT_NE(reqs[0].substr(40), std::string(8, '\0'));
}

TEST(SockNTP, ShortAndOversizedReplies) {
  struct Case {
    size_t size;
    bool reachable;
    const char* err;
  } cases[] = {
      {0, false, "invalid NTP response (short reply: 0 bytes)"},
      {1, false, "invalid NTP response (short reply: 1 bytes)"},
      {47, false, "invalid NTP response (short reply: 47 bytes)"},
      {1500, true, ""},
  };
  for (const auto& c : cases) {
    UdpResponder srv(replyWith([&] {
      std::string b = shiftedReply(0s, 2);
      b.resize(c.size, '\x55');
      return b;
    }));
    NTPServerProbe p = probeNTPServer("127.0.0.1", srv.port(), 2s, 2s);
    EXPECT_EQ(p.Reachable, c.reachable) << c.size;
    EXPECT_EQ(p.Error, c.err) << c.size;
    if (c.reachable) {
      EXPECT_NEAR(p.OffsetSec, 0, 0.25);
    }
  }
}

TEST(SockNTP, RefusedAndUndialable) {
  int fd = corvane::testing::bindLoopback(SOCK_DGRAM, false);
  int port = corvane::testing::boundPort(fd);
  ::close(fd);
  NTPServerProbe p = probeNTPServer("127.0.0.1", port, 2s, 2s);
  EXPECT_FALSE(p.Reachable);
  EXPECT_TRUE(p.Error.starts_with("udp read: read udp 127.0.0.1:")) << p.Error;
  EXPECT_TRUE(p.Error.ends_with(": read: connection refused")) << p.Error;

  NTPServerProbe bad = probeNTPServer("127.0.0.1", 70000, 2s, 2s);
  EXPECT_EQ(bad.Error, "udp dial: invalid port");
  EXPECT_EQ(bad.Server, "127.0.0.1");
}

TEST(SockNTP, UnresolvableServerInIsolatedNamespace) {
  std::string out = corvane::testing::runInNetns([] {
    NTPServerProbe p = probeNTPServer("ntp.invalid", 123, 2s, 1s);
    return std::string(p.Reachable ? "R" : "-") + "|" + p.Error;
  });
  EXPECT_TRUE(out.starts_with("-|udp dial: ")) << out;
  EXPECT_EQ(out.find("lookup"), std::string::npos) << "dial error not shortened: " << out;
}

}  // namespace
}  // namespace corvane
