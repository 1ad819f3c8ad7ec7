// The Ookla CLI's JSON result: any output decodes or fails cleanly.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/web/ookla.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::SpeedResult r;
  std::string err = corvane::parseOoklaOutput(std::string_view(reinterpret_cast<const char*>(data), size), r);
  if (!err.empty() && (r.DownloadMbps != 0 || !r.ServerName.empty())) abort();
  return 0;
}
