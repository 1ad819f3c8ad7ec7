// The schedule over time: a CSV with one row per sample and an HTML page of
// charts (loss and latency per target, DNS time, site latency, severity),
// with the worst sample marked. Both are rewritten after every sample, so a
// schedule stopped early still has them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagdata.h"

namespace corvane {

// What the summary keeps of one sample: the figures it charts, not the
// whole record.
struct ScheduleSample {
  int number = 0;  // 1-based
  Time start{};
  std::string file;  // path of the sample's text report
  bool saved = false;
  std::optional<SeverityScore> severity;
  std::string gateway;
  std::vector<PingResult> pings;
  std::vector<DnsResult> dns;
  std::optional<URLTestResult> url;
};

// `d` is the sample's finished record (FinishRecord).
ScheduleSample scheduleSampleOf(const DiagData& d, int number, Time start, std::string file, bool saved);

// The fixed CSV columns, in order (documented in the manual page, docs/corvane-cli.1).
const std::vector<std::string>& scheduleCSVColumns();
// Header line plus one row per sample; RFC 4180 quoting, "\r\n" line ends.
std::string scheduleCSV(const std::vector<ScheduleSample>& samples);

// Index of the worst sample: the lowest severity total; on a tie the larger
// worst ping loss, then the earlier sample. None when there is no sample.
std::optional<size_t> worstSample(const std::vector<ScheduleSample>& samples);

std::string scheduleSummaryHTML(const std::vector<ScheduleSample>& samples, int planned, std::string_view dir);

// A CSV field: quoted when it holds a comma, quote, CR or LF; a text that a
// spreadsheet would run as a formula (=, +, -, @ first) gets a leading "'".
std::string csvField(std::string_view v, bool text);

}  // namespace corvane
