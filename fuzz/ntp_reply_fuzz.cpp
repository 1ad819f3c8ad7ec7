// NTP replies come from the network: the reader and the offset arithmetic
// must take any bytes.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "collect/audit/ntp_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = corvane::parseNTPReply(data, size);
  if (size < 48 && r) __builtin_trap();
  if (!r) return 0;
  if (r->Stratum < 0 || r->Stratum > 255) __builtin_trap();
  if (r->Mode > 7 || r->Version > 7 || r->Leap > 3) __builtin_trap();
  // The origin check must refuse a reply that does not echo our stamp.
  if (corvane::checkNTPReply(*r, ~r->Origin).empty()) __builtin_trap();
  corvane::Time t1{std::chrono::seconds(1700000000)};
  double off = corvane::ntpOffsetSeconds(*r, t1, std::chrono::milliseconds(size));
  (void)corvane::FormatOffset(off);
  return 0;
}
