// The figure of a phase of the speed test's fallback, from its samples.
//
// Bytes reach the program unevenly even on a steady line, so no span is
// read end to end where it can be helped: samples known to hold nothing
// back are exact points of the line's count, and without them the vertices
// of the samples' upper hull are (see seriesRate).
#include <algorithm>

#include "collect/web/speed_internal.h"
#include "collect/web/speed_stats.h"

namespace corvane {

using namespace std::chrono_literals;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

namespace {

using Series = std::vector<ThroughputSample>;

// Cumulative bytes at time `t`, linear between samples.
double bytesAt(const Series& s, Duration t) {
  if (t <= s.front().at) return static_cast<double>(s.front().bytes);
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i].at < t) continue;
    double span = static_cast<double>((s[i].at - s[i - 1].at).count());
    double f = span > 0 ? static_cast<double>((t - s[i - 1].at).count()) / span : 1;
    return static_cast<double>(s[i - 1].bytes) + f * static_cast<double>(s[i].bytes - s[i - 1].bytes);
  }
  return static_cast<double>(s.back().bytes);
}

// The rate of the span [from, to]. Bytes reach the program unevenly even
// on a steady line: after a loss the kernel holds what arrived behind the
// hole and hands it over in one step when the hole is filled. Taken end to
// end, a span that starts in such a gap and ends after its release reads
// far above the line, or far below it the other way round. Samples known
// to hold nothing back are exact points of the line's count. Without them: the count never runs above what the line delivered,
// and meets it whenever nothing is held, at the vertices of the samples'
// upper hull. The rate is then taken between the first and the last vertex
// inside the span, leaving out the hull's two edge segments (the climb out
// of a gap at the start, the flat of a gap at the end). Real stalls of the
// line stay inside and count, as they should; a burst of held bytes cannot.
double seriesRate(const Series& s, Duration from, Duration to) {
  using Held = ThroughputSample::Held;
  double span = std::chrono::duration<double>(to - from).count();
  // Where samples are known to hold nothing back, the count there is what
  // the line delivered: the rate between the first and the last of
  // them is exact, stalls and all.
  const ThroughputSample *a0 = nullptr, *b0 = nullptr;
  for (const auto& x : s) {
    if (x.at < from || x.at > to) continue;
    if (x.held != Held::none) continue;
    if (!a0) a0 = &x;
    b0 = &x;
  }
  if (a0 && b0->at - a0->at >= (to - from) / 2)
    return static_cast<double>(b0->bytes - a0->bytes) / std::chrono::duration<double>(b0->at - a0->at).count();
  struct P {
    double t, b;
  };
  std::vector<P> hull;
  for (const auto& x : s) {
    if (x.at < from || x.at > to) continue;
    P p{std::chrono::duration<double>(x.at).count(), static_cast<double>(x.bytes)};
    // Monotone chain, upper side: drop the last vertex while it lies on or
    // below the segment from the one before it to the new point.
    while (hull.size() >= 2) {
      const P& a = hull[hull.size() - 2];
      const P& m = hull.back();
      if ((m.t - a.t) * (p.b - a.b) - (m.b - a.b) * (p.t - a.t) >= 0) hull.pop_back();
      else break;
    }
    hull.push_back(p);
  }
  auto endToEnd = [&] { return span > 0 ? (bytesAt(s, to) - bytesAt(s, from)) / span : 0; };
  if (hull.size() < 2) return endToEnd();
  size_t a = 0, b = hull.size() - 1;
  if (hull.size() >= 4) {
    a = 1;
    b = hull.size() - 2;
  } else if (hull.size() == 3) {
    // One edge is a gap's and one the line's: the gap is the shorter.
    if (hull[1].t - hull[0].t > hull[2].t - hull[1].t) b = 1;
    else a = 1;
  }
  double sec = hull[b].t - hull[a].t;
  // Too little left between the vertices to be a rate: the plain count.
  if (sec <= 0 || sec < span / 4) return endToEnd();
  return (hull[b].b - hull[a].b) / sec;
}

// When the first bytes arrived: the last sample before data, or the first.
Duration dataStart(const Series& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].bytes > 0) return i > 0 ? s[i - 1].at : s[i].at;
  return s.empty() ? Duration{0} : s.back().at;
}

// The same over all streams of a phase, which are sampled together: the
// line carries their sum.
double bytesAt(const StreamSamples& ss, Duration t) {
  double b = 0;
  for (const auto& s : ss) b += bytesAt(s, t);
  return b;
}

double spanRate(const StreamSamples& ss, Duration from, Duration to) {
  double r = 0;
  for (const auto& s : ss) r += seriesRate(s, from, to);
  return r;
}

Duration lastSample(const StreamSamples& ss) {
  Duration end{0};
  for (const auto& s : ss)
    if (!s.empty()) end = std::max(end, s.back().at);
  return end;
}

}  // namespace

Duration dataStart(const StreamSamples& ss) {
  Duration first = Duration::max();
  for (const auto& s : ss)
    if (!s.empty()) first = std::min(first, dataStart(s));
  return first == Duration::max() ? Duration{0} : first;
}

StreamSamples mergedStreams(const StreamSamples& ss) {
  using Held = ThroughputSample::Held;
  if (ss.size() < 2) return ss;
  std::vector<ThroughputSample> one = ss[0];
  for (size_t i = 1; i < ss.size(); ++i)
    for (size_t k = 0; k < one.size() && k < ss[i].size(); ++k) {
      one[k].bytes += ss[i][k].bytes;
      Held a = one[k].held, b = ss[i][k].held;
      one[k].held = a == Held::none && b == Held::none ? Held::none : Held::unknown;
    }
  return {one};
}

SteadyRate steadyStateRate(const StreamSamples& s, Duration window, double tolerance) {
  SteadyRate r;
  if (s.empty() || s[0].size() < 2) return r;
  Duration end = lastSample(s), first = dataStart(s);
  if (window.count() > 0 && end - 2 * window >= first) {
    r.bytesPerSecond = spanRate(s, end - 2 * window, end);
    // Settled when the last three windows agree: two noisy windows agree
    // by chance too often.
    if (end - 3 * window < first) return r;
    double lo = -1, hi = 0;
    for (int k = 1; k <= 3; ++k) {
      double x = spanRate(s, end - k * window, end - (k - 1) * window);
      lo = lo < 0 ? x : std::min(lo, x);
      hi = std::max(hi, x);
    }
    r.stable = lo > 0 && hi - lo <= tolerance * hi;
    return r;
  }
  // Too short for two windows: all the data time.
  r.bytesPerSecond = spanRate(s, first, end);
  return r;
}

SteadyRate steadyStateRate(const std::vector<ThroughputSample>& samples, Duration window, double tolerance) {
  return steadyStateRate(StreamSamples{samples}, window, tolerance);
}

PhaseFigure phaseFigure(const StreamSamples& s, Duration window, Duration roundTrip) {
  PhaseFigure f;
  if (s.empty() || s[0].size() < 2) return f;
  Duration first = dataStart(s), end = lastSample(s);
  // The more of the steady run the figure sees, the less a single stall
  // weighs; the end of a ramp at its start lies under the hull's first
  // edge, which is left out.
  Duration w = std::max(window, (end - first) / 3);
  f.bytesPerSecond = steadyStateRate(s, w).bytesPerSecond;
  f.from = std::max(first, end - 2 * w);
  if (end - 2 * w < first) return f;
  double atEnd = spanRate(s, end - w, end);
  Duration lag = std::max<Duration>(roundTrip, 100ms);
  for (size_t k = 0; k < s[0].size(); ++k) {
    Duration at = s[0][k].at, a = at - lag;
    if (a < first) continue;
    double rate = (bytesAt(s, at) - bytesAt(s, a)) / std::chrono::duration<double>(lag).count();
    if (rate < 0.9 * atEnd) continue;
    // A ramp that ended before the usual span leaves it as it is.
    if (a > f.from && end - a >= std::max(window / 2, (end - first) / 4)) {
      f.bytesPerSecond = spanRate(s, a, end);
      f.from = a;
    }
    break;
  }
  return f;
}

PhaseFigure phaseFigure(const std::vector<ThroughputSample>& samples, Duration window, Duration roundTrip) {
  return phaseFigure(StreamSamples{samples}, window, roundTrip);
}

std::string bufferbloatGrade(double increaseMs) {
  if (increaseMs < 5) return "A+";
  if (increaseMs < 30) return "A";
  if (increaseMs < 60) return "B";
  if (increaseMs < 200) return "C";
  if (increaseMs < 400) return "D";
  return "F";
}

}  // namespace corvane
