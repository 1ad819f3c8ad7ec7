// Helpers the speed test's own files share (statistics, transfer and the
// collector); defined in speed_stats.cpp except where inline. Not for other
// callers: the tests reach the figure through web/speed_stats.h.
#pragma once

#include <chrono>
#include <vector>

#include "collect/web/speed_stats.h"

namespace corvane {

inline double millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v);

// When the first bytes of a phase arrived, over all its streams: the last
// sample before data, or the first.
Duration dataStart(const StreamSamples& ss);

// The streams' series summed into one: exact where every stream's was.
StreamSamples mergedStreams(const StreamSamples& ss);

}  // namespace corvane
