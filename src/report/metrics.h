// The run's figures in the Prometheus text exposition format, for the
// node_exporter textfile collector of a monitored fleet. Base units
// (seconds, ratios, bytes per second), HELP and TYPE for every family,
// escaped label values, one series per label set, and labels bounded by the
// run's fixed tables (targets, domains, rule identifiers): never a free text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/diagdata.h"

namespace corvane {

struct MetricsRun {
  Time started{};          // when the run (or the sample) began
  Duration took{};         // how long it took until the record was built
  int sample = 0;          // schedule mode: the sample just taken (1-based)
  int samples = 0;         // schedule mode: samples planned; 0 outside it
};

// `d` is a finished record (FinishRecord: its severity score filled).
std::string renderMetrics(const DiagData& d, const MetricsRun& run);

// A label value as the format wants it: backslash, double quote and newline
// escaped, invalid UTF-8 replaced, cut to a sane length.
std::string promLabelValue(std::string_view v);
// A sample value: shortest round-trip text, NaN, +Inf, -Inf.
std::string promValue(double v);

}  // namespace corvane
