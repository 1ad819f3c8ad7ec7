// The figure of a phase from series of samples made up here: streams that
// hold bytes back at different moments, ramps long and short, losses whose
// held bytes are released at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "collect/web/speed_stats.h"
#include "collect/web/speed_transfer.h"  // speedDownloadURL, speedUploadURL

namespace corvane {

using namespace std::chrono_literals;
namespace {

TEST(SpeedSteadyState, EachStreamIsReadBetweenItsOwnMomentsOfHoldingNothing) {
  // Two streams of 0.5 MB/s. The first holds bytes back from 1000 to
  // 1600 ms, the second from 1500 ms to the end; each sample says whether
  // its count is known to hold nothing back. Summed, the last second has no
  // moment free of holds, and the plain count reads the second stream's
  // held bytes as a slower line; each stream alone has such moments.
  using Held = ThroughputSample::Held;
  auto series = [](int holdFrom, int holdTo) {
    std::vector<ThroughputSample> s;
    for (int ms = 0; ms <= 2000; ms += 50) {
      long long held = (ms > holdFrom && ms < holdTo) ? (ms - holdFrom) * 500LL : 0;
      bool recent = ms > holdFrom && ms <= holdTo + 50;
      s.push_back({std::chrono::milliseconds(ms), ms * 500LL - held, recent ? Held::unknown : Held::none});
    }
    return s;
  };
  StreamSamples ss{series(1000, 1600), series(1500, 2100)};
  std::vector<ThroughputSample> sum = ss[0];
  for (size_t k = 0; k < sum.size(); ++k) {
    sum[k].bytes += ss[1][k].bytes;
    if (ss[1][k].held == Held::unknown) sum[k].held = Held::unknown;
  }
  double plain = static_cast<double>(sum.back().bytes - sum[20].bytes);
  ASSERT_NEAR(plain, 0.75e6, 1);
  ASSERT_LT(steadyStateRate(sum, 500ms).bytesPerSecond, 0.9e6);
  EXPECT_NEAR(steadyStateRate(ss, 500ms).bytesPerSecond, 1e6, 1e6 * 0.005);
  EXPECT_NEAR(phaseFigure(ss, 500ms, 40ms).bytesPerSecond, 1e6, 1e6 * 0.005);
}

TEST(SpeedSteadyState, WindowsAndRamp) {
  // 1 MB/s after a ramp of 0.5 s at a tenth of that.
  std::vector<ThroughputSample> s;
  for (int ms = 0; ms <= 2000; ms += 50) {
    long long b = ms <= 500 ? ms * 100 : 50000 + (ms - 500) * 1000LL;
    s.push_back({std::chrono::milliseconds(ms), b});
  }
  auto r = steadyStateRate(s, 250ms);
  EXPECT_TRUE(r.stable);
  EXPECT_NEAR(r.bytesPerSecond, 1e6, 1);
  // Windows reaching into the ramp disagree.
  std::vector<ThroughputSample> early(s.begin(), s.begin() + 15);  // up to 700 ms
  EXPECT_FALSE(steadyStateRate(early, 250ms).stable);
  // Too short for two windows: the whole data time.
  std::vector<ThroughputSample> shortRun = {{0ms, 0}, {50ms, 0}, {100ms, 5000}, {150ms, 10000}};
  auto sr = steadyStateRate(shortRun, 250ms);
  EXPECT_FALSE(sr.stable);
  EXPECT_NEAR(sr.bytesPerSecond, 100000, 1);
}

TEST(SpeedSteadyState, HeldBytesAndTheirReleaseAreNoChangeOfRate) {
  // A steady 1 MB/s line. After losses the kernel holds what arrived behind
  // each hole and hands it over when the hole is filled: the count stands
  // still, then catches up at once. The two windows start inside such a gap
  // (at 1000 ms, with 150 ms of data held back), so their end-to-end count
  // reads 15 % above the line.
  auto held = [](int ms) {
    for (int g : {300, 850, 1550})
      if (ms > g && ms < g + 250) return (ms - g) * 1000LL;
    return 0LL;
  };
  std::vector<ThroughputSample> s;
  for (int ms = 0; ms <= 2000; ms += 50) s.push_back({std::chrono::milliseconds(ms), ms * 1000LL - held(ms)});
  double naive = static_cast<double>(s.back().bytes - s[20].bytes) / 1.0;
  ASSERT_NEAR(naive, 1.15e6, 1);
  auto r = steadyStateRate(s, 500ms);
  EXPECT_NEAR(r.bytesPerSecond, 1e6, 1e6 * 0.01);
  EXPECT_TRUE(r.stable);
}

TEST(SpeedSteadyState, ALongRampIsLeftOutOfTheFigure) {
  // 10 MB/s reached by doubling every round trip, after a ramp that takes
  // `rampMs` of a 3 s phase, then steady with one loss whose held bytes
  // are released a round trip later. On a 150 ms round trip the ramp fills
  // half the phase: two windows of eight round trips reach back into it.
  struct Case {
    int rttMs, rampMs;
    bool cut;  // the figure starts after the ramp, later than the usual span
  } cases[] = {{150, 1500, true}, {40, 400, false}, {5, 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rttMs);
    const double R = 10e6;
    auto rate = [&](double t) { return t >= c.rampMs / 1000.0 ? R : R * std::exp2((t - c.rampMs / 1000.0) / (c.rttMs / 1000.0)); };
    std::vector<ThroughputSample> s{{0ms, 0}};
    double total = 0;
    const double hold = 2.2, rtt = c.rttMs / 1000.0;
    for (int ms = 5; ms <= 3000; ms += 5) {
      total += rate((ms - 2.5) / 1000.0) * 0.005;
      if (ms % 50) continue;
      double t = ms / 1000.0, held = (t > hold && t < hold + rtt) ? (t - hold) * R : 0;
      s.push_back({std::chrono::milliseconds(ms), static_cast<long long>(total - held)});
    }
    Duration window = std::max<Duration>(250ms, std::chrono::milliseconds(8 * c.rttMs));
    auto f = phaseFigure(s, window, std::chrono::milliseconds(c.rttMs));
    EXPECT_NEAR(f.bytesPerSecond, R, R * 0.02);
    Duration w = std::max(window, (s.back().at - 0ms) / 3);
    EXPECT_EQ(f.from > s.back().at - 2 * w, c.cut);
    if (c.cut) {
      // The usual span alone reads the ramp's tail into the rate.
      EXPECT_LT(steadyStateRate(s, w).bytesPerSecond, 0.85 * R);
      EXPECT_LE(f.from, 1500ms);  // the steady run is all in
    }
  }
}

TEST(SpeedSteadyState, GradesAndURLs) {
  struct {
    double ms;
    const char* grade;
  } grades[] = {{0, "A+"}, {4.9, "A+"}, {5, "A"}, {29, "A"}, {30, "B"}, {60, "C"}, {199, "C"}, {200, "D"}, {400, "F"}};
  for (const auto& g : grades) EXPECT_EQ(bufferbloatGrade(g.ms), g.grade) << g.ms;
  EXPECT_EQ(speedDownloadURL("https://h.example/__down?bytes=10000000", 0), "https://h.example/__down?bytes=0");
  EXPECT_EQ(speedUploadURL("https://h.example/__down?bytes=10000000"), "https://h.example/__up");
  EXPECT_EQ(speedUploadURL("http://127.0.0.1:8080/x/__down"), "http://127.0.0.1:8080/x/__up");
}

}  // namespace
}  // namespace corvane
