// traceroute/tracepath standard output: hop parsing, statistics and the
// section that prints them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "collect/netpath/traceroute.h"
#include "report/formatter.h"
#include "report/sections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  corvane::TracerouteResult r;
  r.Target = text.substr(0, 30);
  r.Hops = corvane::parseTraceOutput(text);
  for (auto& h : r.Hops) {
    corvane::computeHopStats(h);
    if (h.LossPct < 0 || h.LossPct > 100) __builtin_trap();
    if (h.JitterMs < 0 || h.MinMs > h.MaxMs) __builtin_trap();
    for (size_t i = 0; i < h.IPs.size(); ++i)
      if (std::count(h.IPs.begin(), h.IPs.end(), h.IPs[i]) != 1) __builtin_trap();
  }
  corvane::txtFormatter f;
  corvane::writeTracerouteSection(f, {r});
  return 0;
}
