// The line reader of the mail probes, fed a peer's bytes in chunks of
// varying size: lines must come out bounded and concatenate back to the
// input, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collect/audit/tlsconn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size and the line limit.
  size_t chunk = (data[0] % 17) + 1;
  size_t maxLine = (data[0] >> 4) * 3 + 1;
  const char* p = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  std::string all(p, left);
  corvane::net::LineReader r(
      [&](char* buf, size_t n, std::string&) -> long {
        size_t k = left < chunk ? left : chunk;
        if (k > n) k = n;
        std::memcpy(buf, p, k);
        p += k;
        left -= k;
        return static_cast<long>(k);
      },
      8, maxLine);
  std::string joined, line, err;
  for (int i = 0; i < 100000; ++i) {
    bool ok = r.readLine(line, err);
    if (line.size() > maxLine) std::abort();
    joined += line;
    if (!ok) break;
    if (line.empty()) std::abort();  // a complete line is never empty
  }
  if (joined != all) std::abort();
  return 0;
}
