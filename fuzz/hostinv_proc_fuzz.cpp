// Parsers of the host's /proc and /etc texts and of tool output used by the
// host-inventory collectors. None may crash or hang on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "collect/host/hostinv_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto p = parseProcStat(in)) {
    ProcessInfo pi = toProcessInfo(*p);
    (void)pi;
  }
  CPUSample a = parseCPUSample(in);
  CPUSample b = parseCPUSample(in.substr(in.size() / 2));
  double load = cpuLoadBetween(a, b);
  if (!(load >= 0 && load <= 100)) __builtin_trap();
  PerfInfo perf;
  parseMemInfo(in, perf);
  for (const auto& m : parseMounts(in)) (void)m;
  (void)parseOSRelease(in);
  (void)parseKernelRelease(in);
  (void)parseCPUName(in);
  (void)parseTotalRAMGB(in);
  (void)parseUptime(in);
  (void)parseRealmList(in);
  (void)countJournalLines(in);
  return 0;
}
