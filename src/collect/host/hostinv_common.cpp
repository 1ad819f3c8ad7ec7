#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "collect/host/hostinv_internal.h"
#include "collect/hostpath.h"

namespace corvane {

std::vector<std::string> listHostDir(const std::string& dirAbs, const char* pattern) {
  std::vector<std::string> out;
  DIR* d = opendir(hostPath(dirAbs).c_str());
  if (!d) return out;
  std::string prefix = dirAbs;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    // Shell-pattern semantics: a leading dot only matches an explicit dot.
    if (fnmatch(pattern, e->d_name, FNM_PERIOD) == 0) out.push_back(prefix + std::string(name));
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool hostPathExists(const std::string& absolute) {
  struct stat st{};
  return lstat(hostPath(absolute).c_str(), &st) == 0;
}

bool readHostFileOK(const std::string& absolute, std::string& out) {
  // The files read here are small kernel texts; the cap keeps a hostile or
  // odd file (a FIFO, a huge regular file in a fixture) from eating memory.
  return readFile(hostPath(absolute), out, 4 * 1024 * 1024);
}

std::optional<uint64_t> parseUintStrict(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

}  // namespace corvane
