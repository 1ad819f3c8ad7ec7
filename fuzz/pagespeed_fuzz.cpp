// PageSpeed Insights answers: any bytes decode or fail cleanly, and a
// failure leaves the record untouched.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/web/urltest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::URLTestResult r;
  r.PageSpeedScore = -1;
  r.PageSpeedSource = "skipped";
  std::string err = corvane::parsePageSpeed(std::string_view(reinterpret_cast<const char*>(data), size), r);
  if (!err.empty() && (r.PageSpeedScore != -1 || r.PageSpeedSource != "skipped")) abort();
  if (err.empty() && r.PageSpeedSource != "lab") abort();
  return 0;
}
