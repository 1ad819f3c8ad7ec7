// Hosts-file lines: every record has an address that is not loopback and a
// non-empty host name without blanks.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/web/connectivity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto mods = corvane::parseHostsText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& m : mods) {
    if (m.IP.empty() || m.Hostname.empty() || corvane::isLoopback(m.IP)) abort();
    if (m.Hostname.find_first_of(" \t\n#") != std::string::npos) abort();
  }
  return 0;
}
