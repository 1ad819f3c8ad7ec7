// STUN replies come from the network: both readers must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "collect/audit/stun_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view b(reinterpret_cast<const char*>(data), size);
  corvane::STUNMapped m = corvane::parseSTUNXorMappedAddress(b);
  if (m.Found && (m.IP.empty() || m.Port < 0 || m.Port > 65535)) __builtin_trap();
  std::string last = corvane::stunLastMappedAddress(b);
  if (size < 20 && (!last.empty() || m.Found)) __builtin_trap();
  corvane::NATTypeResult r;
  r.Reachable = true;
  r.LocalAddress = "10.0.0.5:40000";
  r.MappedAddress = last;
  (void)corvane::classifyNATType(r);
  return 0;
}
