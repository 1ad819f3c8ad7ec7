// System identity: host, user, OS release, kernel, CPU, memory, uptime, zone.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "base/text.h"
#include "collect/host/hostinv.h"
#include "collect/host/hostinv_internal.h"
#include "collect/hostpath.h"

namespace corvane {

namespace {

std::string stripQuotes(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == '"') ++b;
  while (e > b && s[e - 1] == '"') --e;
  return std::string(s.substr(b, e - b));
}

// Digits of `s` read as one number, other characters skipped. Saturates
// instead of wrapping, so a garbage file cannot produce a negative figure.
uint64_t digitsOnly(std::string_view s) {
  uint64_t v = 0;
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  for (char c : s) {
    if (c < '0' || c > '9') continue;
    unsigned d = static_cast<unsigned>(c - '0');
    v = (v > (max - d) / 10) ? max : v * 10 + d;
  }
  return v;
}

bool isTZif(const std::string& path) {
  std::string head;
  if (!readFile(hostPath(path), head, 4)) return false;
  return head == "TZif";
}

}  // namespace

std::pair<std::string, std::string> parseOSRelease(std::string_view text) {
  std::string name, version;
  for (const auto& raw : split(text, "\n")) {
    std::string line = trimSpace(raw);
    if (startsWith(line, "PRETTY_NAME=")) {
      name = stripQuotes(std::string_view(line).substr(12));
    } else if (startsWith(line, "VERSION_ID=")) {
      version = stripQuotes(std::string_view(line).substr(11));
    }
  }
  if (name.empty()) name = "Linux";
  return {name, version};
}

std::string parseKernelRelease(std::string_view text) {
  auto w = fields(text);
  if (w.size() >= 3) return w[2];
  return trimSpace(text);
}

std::string parseCPUName(std::string_view text) {
  for (const auto& line : split(text, "\n")) {
    if (line.compare(0, 10, "model name") != 0 || line.size() < 10) continue;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    return trimSpace(std::string_view(line).substr(colon + 1));
  }
  return "";
}

double parseTotalRAMGB(std::string_view text) {
  for (const auto& line : split(text, "\n")) {
    if (!startsWith(line, "MemTotal:")) continue;
    auto w = fields(line);
    if (w.size() < 2) return 0;
    return static_cast<double>(digitsOnly(w[1])) / 1048576.0;
  }
  return 0;
}

Duration parseUptime(std::string_view text) {
  auto w = fields(text);
  if (w.empty()) return Duration{0};
  std::string_view first = w[0];
  first = first.substr(0, first.find('.'));
  uint64_t secs = digitsOnly(first);
  // Clamp so the nanosecond count stays representable.
  const uint64_t maxSecs = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 1000000000LL);
  if (secs > maxSecs) secs = maxSecs;
  return std::chrono::seconds(static_cast<int64_t>(secs));
}

std::pair<std::string, std::string> linuxOSRelease() {
  std::string text;
  if (!readHostFileOK("/etc/os-release", text)) return {"Linux", ""};
  return parseOSRelease(text);
}

std::string linuxUname() {
  std::string text;
  if (!readHostFileOK("/proc/version", text)) return "";
  return parseKernelRelease(text);
}

std::string linuxCPUName() {
  std::string text;
  if (!readHostFileOK("/proc/cpuinfo", text)) return "";
  return parseCPUName(text);
}

double linuxTotalRAM() {
  std::string text;
  if (!readHostFileOK("/proc/meminfo", text)) return 0;
  return parseTotalRAMGB(text);
}

Duration linuxUptime() {
  std::string text;
  if (!readHostFileOK("/proc/uptime", text)) return Duration{0};
  return parseUptime(text);
}

// The name of the system's default zone: what /etc/localtime links to
// below a zoneinfo directory, else the name in /etc/timezone, else the zone
// whose data a copied file holds; "UTC-0300"-style offset when none tells.
std::string systemZoneName() {
  std::string link = hostPath("/etc/localtime");
  char buf[4096];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string target(buf, static_cast<size_t>(n));
    auto at = target.rfind("zoneinfo/");
    if (at != std::string::npos) {
      std::string name = target.substr(at + 9);
      for (const char* variant : {"posix/", "right/"})
        if (startsWith(name, variant)) name.erase(0, std::string_view(variant).size());
      if (!name.empty()) return name;
    }
  }
  std::string text;
  if (readFile(hostPath("/etc/timezone"), text, 4096)) {
    std::string name = trimSpace(split(text, "\n")[0]);
    // A zone name is a relative path of plain words ("America/Sao_Paulo").
    bool plain = !name.empty() && name[0] != '/' && !contains(name, "..") &&
                 std::all_of(name.begin(), name.end(), [](unsigned char c) {
                   return std::isalnum(c) || c == '/' || c == '_' || c == '-' || c == '+';
                 });
    if (plain) return name;
  }
  // A copied file: the zone whose data it is (Region/City names first, in
  // name order, so an alias never wins over its zone), else the offset the
  // system applies now.
  std::string mine;
  if (readFile(hostPath("/etc/localtime"), mine, 1 << 20) && !mine.empty()) {
    namespace fs = std::filesystem;
    const std::string root = hostPath("/usr/share/zoneinfo");
    std::vector<std::string> same;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string rel = it->path().string().substr(root.size() + 1);
      if (it->is_directory(ec) && (rel == "posix" || rel == "right")) {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(ec) || it->file_size(ec) != mine.size()) continue;
      std::string theirs;
      if (readFile(it->path().string(), theirs, mine.size() + 1) && theirs == mine) same.push_back(rel);
    }
    std::sort(same.begin(), same.end(), [](const std::string& a, const std::string& b) {
      bool ra = contains(a, "/"), rb = contains(b, "/");
      return ra != rb ? ra : a < b;
    });
    if (!same.empty()) return same.front();
  }
  return "UTC" + utcOffsetText(now());
}

std::string localZoneName(const char* tzEnv) {
  if (tzEnv == nullptr) {
    return isTZif("/etc/localtime") ? systemZoneName() : "UTC";
  }
  std::string tz = tzEnv;
  if (!tz.empty() && tz[0] == ':') tz.erase(0, 1);
  if (!tz.empty() && tz[0] == '/') {
    if (isTZif(tz)) return tz == "/etc/localtime" ? systemZoneName() : tz;
  } else if (!tz.empty() && tz != "UTC") {
    for (const char* dir : {"/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/", "/usr/lib/locale/TZ/"}) {
      if (isTZif(std::string(dir) + tz)) return tz;
    }
  }
  return "UTC";
}

std::string runtimeVersion() {
#if defined(__clang__)
  return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("GCC ") + __VERSION__;
#else
  return "C++ " + std::to_string(__cplusplus);
#endif
}

SysInfo GetSysInfo(std::string* err) {
  if (err) err->clear();
  SysInfo s;
  if (const char* user = std::getenv("USER")) s.Username = user;
  s.Timezone = localZoneName(std::getenv("TZ"));
  s.RuntimeVersion = runtimeVersion();
  s.IsAdmin = getuid() == 0;
  // The kernel's own copy first (so a fixture tree can supply it), then the
  // system call.
  std::string host;
  if (readHostFileOK("/proc/sys/kernel/hostname", host) && !trimSpace(host).empty()) {
    s.Hostname = trimSpace(host);
  } else {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) == 0) s.Hostname = buf;
  }
  auto [name, version] = linuxOSRelease();
  s.OSName = name;
  s.OSVersion = version;
  s.BuildNumber = linuxUname();
  s.CPUName = linuxCPUName();
  s.TotalRAMGB = linuxTotalRAM();
  s.Uptime = linuxUptime();
  return s;
}

bool IsCurrentProcessElevated() { return geteuid() == 0; }

}  // namespace corvane
