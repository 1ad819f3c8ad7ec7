// Cost of the performance collector beyond its fixed 500 ms sampling pause,
// on the live machine and on a fixture of 5,000 processes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "collect/host/hostinv_internal.h"
#include "collect/hostpath.h"

namespace {

using namespace corvane;

// Builds (once) a fixture tree with `n` processes with varied names.
const std::string& fixtureWithProcesses(int n) {
  static std::string root;
  if (!root.empty()) return root;
  char tmpl[] = "/tmp/corvane_bench_XXXXXX";
  root = mkdtemp(tmpl);
  namespace fs = std::filesystem;
  for (int i = 1; i <= n; ++i) {
    std::string pid = std::to_string(i);
    fs::create_directories(root + "/proc/" + pid);
    std::ofstream(root + "/proc/" + pid + "/stat")
        << pid << " (worker " << (i % 7 == 0 ? "x) y" : "plain") << ") S 1 1 1 0 -1 4194560 100 0 0 0 "
        << (i * 7919) % 100000 << " " << (i * 104729) % 5000 << " 0 0 20 0 1 0 100 123456 " << (i * 31) % 65536
        << " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
  }
  std::ofstream(root + "/proc/stat") << "cpu  1 2 3 4 5 6 7 8 9 10\n";
  std::ofstream(root + "/proc/meminfo") << "MemTotal: 16305952 kB\nMemAvailable: 8000000 kB\n";
  std::ofstream(root + "/proc/mounts") << "/dev/sda1 / ext4 rw 0 0\ntmpfs /run tmpfs rw 0 0\n";
  return root;
}

void noSleep(Duration) {}

void BM_PerfInfoLive(benchmark::State& st) {
  setFixtureRoot("");
  for (auto _ : st) benchmark::DoNotOptimize(collectPerfInfo(noSleep));
}
BENCHMARK(BM_PerfInfoLive)->Unit(benchmark::kMillisecond);

void BM_TopProcessesLive(benchmark::State& st) {
  setFixtureRoot("");
  for (auto _ : st) benchmark::DoNotOptimize(linuxTopProcesses());
}
BENCHMARK(BM_TopProcessesLive)->Unit(benchmark::kMillisecond);

void BM_PerfInfoFixture5000(benchmark::State& st) {
  setFixtureRoot(fixtureWithProcesses(5000));
  for (auto _ : st) benchmark::DoNotOptimize(collectPerfInfo(noSleep));
  setFixtureRoot("");
}
BENCHMARK(BM_PerfInfoFixture5000)->Unit(benchmark::kMillisecond);

void BM_TopProcessesFixture5000(benchmark::State& st) {
  setFixtureRoot(fixtureWithProcesses(5000));
  for (auto _ : st) benchmark::DoNotOptimize(linuxTopProcesses());
  setFixtureRoot("");
}
BENCHMARK(BM_TopProcessesFixture5000)->Unit(benchmark::kMillisecond);

void BM_ParseProcStat(benchmark::State& st) {
  std::string line =
      "1234 (Web Content) S 1 1 1 0 -1 4194560 100 0 0 0 3000 726 0 0 20 0 1 0 100 123456 2560 "
      "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
  for (auto _ : st) benchmark::DoNotOptimize(parseProcStat(line));
}
BENCHMARK(BM_ParseProcStat);

}  // namespace
