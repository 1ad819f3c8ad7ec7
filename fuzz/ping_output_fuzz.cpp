// ping's standard output: parser invariants and the table row it feeds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "collect/netpath/ping_dns_tcp.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace {

// a > b beyond rounding: the average of times near 1e27 ms may come out a
// few units in the last place above the maximum, so the slack scales with
// the values compared.
bool above(double a, double b) { return a > b + 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  corvane::PingResult r;
  r.Label = text.substr(0, text.find('\n'));
  r.Target = text.substr(0, 40);
  corvane::parsePingOutput(text, r);
  if (r.Sent < 0 || r.Recv < 0) __builtin_trap();
  if (r.Sent > 0 && r.Recv <= r.Sent && (r.LossPct < 0 || r.LossPct > 100)) __builtin_trap();
  if (above(r.MinMs, r.AvgMs) || above(r.AvgMs, r.MaxMs) || r.JitterMs < 0) __builtin_trap();
  corvane::txtFormatter f;
  corvane::writePingSection(f, {r});
  return 0;
}
