// The geolocation database reader on arbitrary bytes: open, then look up a
// fixed set of IPv4, IPv6 and IPv4-embedding addresses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "geoip/binreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::geoip;
  BinReader r;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!r.open(std::make_unique<MemorySource>(bytes)).empty()) return 0;
  static const char* ips[] = {"0.0.0.0",       "8.8.8.8",        "177.1.2.3",  "255.255.255.255",
                              "::",            "2804:14c::1",    "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                              "::ffff:1.2.3.4", "2002:b101:203::1", "2001:0:1:2:3:4:5:6"};
  for (const char* ip : ips) {
    BinRecord rec;
    r.query(ip, rec);
  }
  return 0;
}
