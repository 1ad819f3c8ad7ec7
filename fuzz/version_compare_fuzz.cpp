// The release manifest's version against ours: the comparison decides
// whether a user is told of an update, and any text may come from the
// manifest. It must be a total order: reflexive, antisymmetric and
// transitive, in line with the numbers it reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "autoupdate/autoupdate.h"

namespace {

void checkNumbers(std::string_view v) {
  for (long long n : corvane::splitVersion(v))
    if (n < 0 || n > 999'999'999'999'999'999LL) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // Up to three versions, one a line; a manifest that decodes gives its
  // "latest" as the first.
  std::string_view v[3];
  size_t at = 0;
  for (auto& piece : v) {
    size_t nl = in.find('\n', at);
    piece = in.substr(std::min(at, in.size()), nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? in.size() : nl + 1;
  }
  Manifest m;
  std::string latest;
  if (!in.empty() && in.front() == '{' && autoupdate::parseManifest(in, m).empty()) {
    latest = m.Latest;
    v[0] = latest;
  }

  for (const auto& a : v) {
    checkNumbers(a);
    if (compareVersions(a, a) != 0) __builtin_trap();
    for (const auto& b : v) {
      int ab = compareVersions(a, b);
      if (ab < -1 || ab > 1 || ab != -compareVersions(b, a)) __builtin_trap();
      // Different numbers decide alone, whatever the suffixes.
      auto x = splitVersion(a), y = splitVersion(b);
      if (x != y && ab != (x < y ? -1 : 1)) __builtin_trap();
      for (const auto& c : v) {
        int bc = compareVersions(b, c), ac = compareVersions(a, c);
        if (ab <= 0 && bc <= 0 && ac > 0) __builtin_trap();
        if (ab == 0 && bc == 0 && ac != 0) __builtin_trap();
      }
    }
  }
  // A leading "v" is no part of the number.
  if (!v[1].empty() && v[1].front() != 'v' && compareVersions(v[1], "v" + std::string(v[1])) != 0) __builtin_trap();
  return 0;
}
