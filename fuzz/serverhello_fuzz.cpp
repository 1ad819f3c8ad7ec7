// The reader of a server's answer to our ClientHello: any
// bytes a peer sends must give a status, never a crash or an overread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/audit/tlshello.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  corvane::tlshello::Reply r = corvane::tlshello::parseServerReply(in);
  // The probe re-reads growing prefixes: once a prefix gives a final
  // answer, more bytes must not change it.
  for (size_t n = 0; n <= size && n < 512; n += 7) {
    corvane::tlshello::Reply p = corvane::tlshello::parseServerReply(in.substr(0, n));
    if (p.status != corvane::tlshello::Status::NeedMore &&
        (p.status != r.status || p.suite != r.suite || p.version != r.version || p.alert != r.alert ||
         p.negotiated != r.negotiated))
      std::abort();
  }
  (void)corvane::tlshello::accepts(r, 0xC02F);
  return 0;
}
