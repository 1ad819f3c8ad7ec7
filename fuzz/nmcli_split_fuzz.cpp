// splitNmcli on arbitrary bytes. Escaping the fields again the way nmcli -t
// does and joining them with ':' must give the line back, unless the line
// held a backslash that escapes nothing (kept as is, so it cannot round-trip).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "collect/wifi/wifi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto fields = corvane::splitNmcli(line);
  if (fields.empty()) std::abort();

  bool loneBackslash = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') continue;
    if (i + 1 < line.size() && (line[i + 1] == ':' || line[i + 1] == '\\')) ++i;
    else loneBackslash = true;
  }
  if (loneBackslash) return 0;

  std::string joined;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k) joined += ':';
    for (char c : fields[k]) {
      if (c == ':' || c == '\\') joined += '\\';
      joined += c;
    }
  }
  if (joined != line) std::abort();
  return 0;
}
