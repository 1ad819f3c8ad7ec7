// The figure of the speed test's fallback, from the samples of its
// transfers: pure functions of the byte counts, kept apart from the
// transfers so that the tests feed them series of their own (losses, held
// bytes, long ramps) instead of a line that behaves so.
#pragma once

#include <string>
#include <vector>

#include "base/json_writer.h"  // Duration

namespace corvane {

// Cumulative bytes moved by one stream (or by all streams) of one
// direction, `at` after the direction started.
struct ThroughputSample {
  Duration at{0};
  long long bytes = 0;
  // Whether the count is known to be all the line delivered (`none` held
  // back), or may lag it where the kernel holds received bytes behind a gap
  // (`unknown`: a count of bytes handed over in order).
  enum class Held : unsigned char { unknown, none } held = Held::unknown;
};

// One series of samples per connection of a phase, all taken at the same
// moments; the rate of the phase is the sum of theirs.
using StreamSamples = std::vector<std::vector<ThroughputSample>>;

struct SteadyRate {
  double bytesPerSecond = 0;
  bool stable = false;  // the last three windows agreed within the tolerance
};

// The rate of the last two windows of `window` each, read between the
// first and the last sample inside them that held nothing back, or without
// such samples between the vertices of the samples' upper hull (either way
// bytes held back by the kernel and released at once do not count as a
// change of rate). It is stable when each of the last three windows agrees
// with the others within `tolerance` (a fraction); the ramp before them is
// left out.
// With fewer samples than two windows need, the rate over all samples from
// the first that moved data (not stable).
SteadyRate steadyStateRate(const StreamSamples& samples, Duration window, double tolerance = 0.07);
SteadyRate steadyStateRate(const std::vector<ThroughputSample>& samples, Duration window, double tolerance = 0.07);

// The figure of a finished phase: the later two thirds of the data time, at
// least the two windows of `window` that settle a phase, read as above; but
// from the end of the ramp when those spans still reach into it. On a long
// round trip TCP's start takes half of a phase and more, so a fixed share of
// the data time would take in its last part. The ramp ends where the rate
// over one round trip (`roundTrip`, at least 100 ms) first reaches 90 % of
// the rate at the end; a start after that is taken only while a quarter of
// the data time, and half a window, remains.
struct PhaseFigure {
  double bytesPerSecond = 0;
  Duration from{0};  // where the span it was read over starts
};
PhaseFigure phaseFigure(const StreamSamples& samples, Duration window, Duration roundTrip);
PhaseFigure phaseFigure(const std::vector<ThroughputSample>& samples, Duration window, Duration roundTrip);

// "A+" to "F" for the rise of the round trip under load, in milliseconds.
std::string bufferbloatGrade(double increaseMs);

}  // namespace corvane
