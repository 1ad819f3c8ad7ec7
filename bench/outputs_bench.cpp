// Cost of the outputs beside the report for a fully populated record: the
// HTML page (split of the text report, escaping, SVG pictures) and the
// Prometheus metrics file (findings catalogue included). The record is
// built once; the loop measures the renderers alone.
#include <benchmark/benchmark.h>

#include "report/build.h"
#include "report/html.h"
#include "report/metrics.h"
#include "report/schedule_summary.h"
#include "support/rich_record.h"

namespace corvane {
namespace {

void BM_RenderHTML(benchmark::State& state) {
  DiagData d = testutil::richRecord();
  const std::string report = Build(d, MSPHealthCollector{});
  size_t bytes = 0;
  for (auto _ : state) {
    std::string page = renderHTML(d, report);
    bytes = page.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["html_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderHTML)->Unit(benchmark::kMicrosecond);

void BM_RenderMetrics(benchmark::State& state) {
  DiagData d = testutil::richRecord();
  Build(d, MSPHealthCollector{});
  MetricsRun run{d.GeneratedAt, std::chrono::seconds(180), 0, 0};
  size_t bytes = 0;
  for (auto _ : state) {
    std::string m = renderMetrics(d, run);
    bytes = m.size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["metrics_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderMetrics)->Unit(benchmark::kMicrosecond);

// A week of hourly samples: what schedule mode rewrites after the last one.
void BM_ScheduleSummary168(benchmark::State& state) {
  DiagData d = testutil::richRecord();
  Build(d, MSPHealthCollector{});
  std::vector<ScheduleSample> samples;
  for (int k = 1; k <= 168; ++k)
    samples.push_back(scheduleSampleOf(d, k, d.GeneratedAt + std::chrono::hours(k), "amostra.txt", true));
  for (auto _ : state) {
    std::string page = scheduleSummaryHTML(samples, 168, "./corvane-schedule");
    std::string csv = scheduleCSV(samples);
    benchmark::DoNotOptimize(page);
    benchmark::DoNotOptimize(csv);
  }
}
BENCHMARK(BM_ScheduleSummary168)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
