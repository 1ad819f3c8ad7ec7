// Figures of the socket probes with their production limits, every peer on
// loopback: the NTP offset error against a responder with a shifted clock,
// and the wall time of each probe when every peer answers and when every
// peer is silent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "../tests/collect/loopback_servers.h"
#include "collect/netpath/hostreach_probe.h"
#include "collect/audit/ipv6_probe.h"
#include "collect/audit/ntp_probe.h"
#include "collect/netpath/netpath.h"
#include "collect/audit/stun_probe.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::AAAAServer;
using testing::SilentTcpPort;
using testing::TcpListener;
using testing::UdpResponder;
using testing::Zone;

std::string ntpReply(Duration shift) {
  std::string b(48, '\0');
  b[0] = 0x1C;
  b[1] = 2;
  auto t = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(shift);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  uint32_t sec = static_cast<uint32_t>(ns / 1000000000LL + 2208988800LL);
  uint32_t frac = static_cast<uint32_t>(static_cast<double>(ns % 1000000000LL) / 1e9 * 4294967296.0);
  for (int i = 0; i < 4; ++i) {
    b[40 + i] = static_cast<char>(sec >> (24 - 8 * i));
    b[44 + i] = static_cast<char>(frac >> (24 - 8 * i));
  }
  return b;
}

UdpResponder::Handler ntpShifted(Duration shift) {
  return [shift](const std::string&, const sockaddr_storage&) -> std::optional<std::string> { return ntpReply(shift); };
}
UdpResponder::Handler silent() {
  return [](const std::string&, const sockaddr_storage&) -> std::optional<std::string> { return std::nullopt; };
}
UdpResponder::Handler stunMirror() {
  return [](const std::string& req, const sockaddr_storage& from) -> std::optional<std::string> {
    auto* a = reinterpret_cast<const sockaddr_in*>(&from);
    std::string r = std::string("\x01\x01\x00\x0c\x21\x12\xa4\x42", 8) + req.substr(8, 12);
    uint16_t port = ntohs(a->sin_port) ^ 0x2112;
    uint32_t ip = ntohl(a->sin_addr.s_addr) ^ 0x2112A442u;
    r += std::string("\x00\x20\x00\x08\x00\x01", 6);
    r += static_cast<char>(port >> 8);
    r += static_cast<char>(port & 0xff);
    for (int i = 0; i < 4; ++i) r += static_cast<char>(ip >> (24 - 8 * i));
    return r;
  };
}
std::string loop(int port) { return "127.0.0.1:" + std::to_string(port); }

void BM_NTPOffsetError(benchmark::State& st) {
  Duration shift = st.range(0) >= 0 ? Duration(std::chrono::milliseconds(st.range(0)))
                                    : -Duration(std::chrono::milliseconds(-st.range(0)));
  UdpResponder srv(ntpShifted(shift));
  double sumErr = 0, maxErr = 0;
  int64_t n = 0;
  for (auto _ : st) {
    NTPServerProbe p = probeNTPServer("127.0.0.1", srv.port(), 2s, 3s);
    double err = std::fabs(p.OffsetSec - std::chrono::duration<double>(shift).count()) * 1000;
    sumErr += err;
    maxErr = std::max(maxErr, err);
    ++n;
  }
  st.counters["mean_abs_err_ms"] = sumErr / static_cast<double>(n);
  st.counters["max_abs_err_ms"] = maxErr;
}
BENCHMARK(BM_NTPOffsetError)->Arg(90000)->Arg(-7200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NTPWhole(benchmark::State& st) {
  bool answer = st.range(0) != 0;
  UdpResponder a(answer ? ntpShifted(0s) : silent()), b(answer ? ntpShifted(0s) : silent()),
      c(answer ? ntpShifted(0s) : silent());
  for (auto _ : st)
    benchmark::DoNotOptimize(runNTPDriftProbe({{"127.0.0.1", a.port()}, {"127.0.0.1", b.port()}, {"127.0.0.1", c.port()}},
                                              2s, 3s));
}
BENCHMARK(BM_NTPWhole)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NTPWhole)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_STUNNAT(benchmark::State& st) {
  UdpResponder s(st.range(0) ? stunMirror() : silent());
  for (auto _ : st) benchmark::DoNotOptimize(runSTUNProbe(loop(s.port()), 3s, 3s));
}
BENCHMARK(BM_STUNNAT)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_STUNNAT)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TeamsVoIP(benchmark::State& st) {
  UdpResponder relay(st.range(0) ? stunMirror() : silent()), google(st.range(0) ? stunMirror() : silent());
  for (auto _ : st)
    benchmark::DoNotOptimize(runTeamsVoIPProbe({loop(relay.port()), loop(google.port())}, {5s, 3s, 5s}));
}
BENCHMARK(BM_TeamsVoIP)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TeamsVoIP)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IPv6(benchmark::State& st) {
  bool answer = st.range(0) != 0;
  TcpListener web(true);
  AAAAServer dns(Zone{{"a.test", {"::1"}}, {"b.test", {"::1"}}, {"c.test", {"::1"}}}, !answer);
  // Library-default resolver timeouts, as in production: only the shared
  // 6 s limit bounds the silent case.
  IPv6ProbeConfig cfg{{{"a.test", web.port()}, {"b.test", web.port()}, {"c.test", web.port()}},
                      6s,
                      3s,
                      {dns.servers(), Duration{0}, 0}};
  for (auto _ : st) benchmark::DoNotOptimize(runIPv6Probe(cfg, {}));
}
BENCHMARK(BM_IPv6)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IPv6)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PortCheck(benchmark::State& st) {
  TcpListener open;
  SilentTcpPort hole;
  std::vector<int> ports(DefaultPorts.size(), st.range(0) ? open.port() : hole.port());
  for (auto _ : st) benchmark::DoNotOptimize(RunPortCheck("127.0.0.1", ports, 0s));
}
BENCHMARK(BM_PortCheck)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PortCheck)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostReach(benchmark::State& st) {
  TcpListener open;
  SilentTcpPort hole;
  int port = st.range(0) ? open.port() : hole.port();
  HostReachLimits lim{{port, port, port, port}, 800ms, 2s};
  for (auto _ : st) benchmark::DoNotOptimize(runHostReach(loop(port), {}, lim));
}
BENCHMARK(BM_HostReach)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostReach)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace corvane
