// Local performance: CPU load, top processes, memory, disks, power, journal.
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/host/hostinv.h"
#include "collect/host/hostinv_internal.h"
#include "collect/hostpath.h"

namespace corvane {

const std::vector<std::string> pseudoFSTypes = {
    "proc",   "sysfs",     "devtmpfs", "tmpfs",   "devpts",  "cgroup",   "cgroup2",
    "pstore", "securityfs", "debugfs", "hugetlbfs", "mqueue", "fusectl", "bpf",
    "tracefs", "configfs", "efivarfs", "autofs",  "overlay", "squashfs",
};

const std::vector<std::string> pseudoMountPrefixes = {
    "/snap/",
    "/var/lib/docker/overlay",
    "/var/lib/docker/btrfs",
    "/var/snap/",
};

namespace {
uint64_t uintOrZero(std::string_view s) { return parseUintStrict(s).value_or(0); }
}  // namespace

// ---- CPU load ----------------------------------------------------------------

CPUSample parseCPUSample(std::string_view procStat) {
  for (const auto& line : split(procStat, "\n")) {
    if (!startsWith(line, "cpu ")) continue;
    auto f = fields(line);
    if (f.size() < 5) return {};
    CPUSample s;
    size_t last = std::min<size_t>(f.size() - 1, 10);
    for (size_t i = 1; i <= last; ++i) {
      uint64_t v = uintOrZero(f[i]);
      s.total += v;
      if (i == 4 || i == 5) s.idle += v;  // idle + iowait
    }
    return s;
  }
  return {};
}

double cpuLoadBetween(CPUSample a, CPUSample b) {
  if (a.total == b.total) return 0;
  // Signed arithmetic: iowait is known to step backwards on some kernels,
  // and a negative idle delta must not wrap into an absurd percentage.
  // The differences are taken in 64 bits first so that two large, distinct
  // totals never collapse into the same double and divide by zero.
  double dTotal = static_cast<double>(static_cast<int64_t>(b.total - a.total));
  double dIdle = static_cast<double>(static_cast<int64_t>(b.idle - a.idle));
  double load = (dTotal - dIdle) / dTotal * 100;
  if (!(load >= 0)) return 0;  // also catches NaN
  return std::min(load, 100.0);
}

namespace {
CPUSample readCPUSample() {
  std::string text;
  if (!readHostFileOK("/proc/stat", text)) return {};
  return parseCPUSample(text);
}
}  // namespace

double linuxCPULoad(const SleepFn& sleep) {
  // Three readings within the same 500 ms window, averaged: one short
  // burst no longer decides the figure, and the run takes no longer.
  static const std::chrono::milliseconds slices[3] = {std::chrono::milliseconds(167), std::chrono::milliseconds(167),
                                                      std::chrono::milliseconds(166)};
  CPUSample prev = readCPUSample();
  double sum = 0;
  for (auto slice : slices) {
    if (sleep) sleep(slice);
    else std::this_thread::sleep_for(slice);
    CPUSample next = readCPUSample();
    sum += cpuLoadBetween(prev, next);
    prev = next;
  }
  return sum / 3;
}

// ---- processes -----------------------------------------------------------------

std::optional<procStatFields> parseProcStat(std::string_view text) {
  // The command name may itself hold blanks and parentheses, so it runs from
  // the first "(" to the last ")".
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || open >= close) return std::nullopt;
  // Only fields 11, 12 and 21 after ")" are needed; walking the blanks
  // without building a list keeps thousands of processes cheap.
  std::string_view rest = text.substr(close + 1);
  std::string_view want[22];
  size_t count = 0, i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (count < 22) {
    while (i < rest.size() && blank(rest[i])) ++i;
    if (i >= rest.size()) break;
    size_t b = i;
    while (i < rest.size() && !blank(rest[i])) ++i;
    want[count++] = rest.substr(b, i - b);
  }
  if (count < 22) return std::nullopt;
  procStatFields p;
  p.pid = trimSpace(text.substr(0, open));
  p.name = std::string(text.substr(open + 1, close - open - 1));
  p.utime = uintOrZero(want[11]);
  p.stime = uintOrZero(want[12]);
  p.rssPages = uintOrZero(want[21]);
  return p;
}

std::string formatCPUTime(uint64_t ticks) {
  unsigned long long hours = ticks / 360000;
  unsigned long long minutes = (ticks / 100 % 3600) / 60;
  unsigned long long seconds = ticks / 100 % 60;
  return strf("%02llu:%02llu:%02llu", hours, minutes, seconds);
}

ProcessInfo toProcessInfo(const procStatFields& p) {
  ProcessInfo pi;
  pi.Name = p.name;
  pi.PID = p.pid;
  // Unsigned addition wraps like the kernel counters themselves would.
  pi.CPUTime = formatCPUTime(p.utime + p.stime);
  pi.MemoryMB = static_cast<double>(p.rssPages) * 4096.0 / 1048576.0;
  return pi;
}

std::pair<std::vector<ProcessInfo>, std::vector<ProcessInfo>> topProcesses(std::vector<procStatFields> procs,
                                                                           const std::vector<procStatFields>* before) {
  std::vector<ProcessInfo> cpu, ram;
  size_t n = std::min<size_t>(5, procs.size());
  // With an earlier snapshot, the CPU ranking is by the time each process
  // used between the two (what is busy now), not by what it gathered since
  // it started; the accumulated time only breaks ties.
  std::map<std::pair<std::string, std::string>, uint64_t> earlier;
  if (before)
    for (const auto& b : *before) earlier[{b.pid, b.name}] = b.utime + b.stime;
  std::map<std::string, uint64_t> recent;
  for (const auto& p : procs) {
    uint64_t now = p.utime + p.stime;
    uint64_t used = now;
    if (before) {
      // A process absent before started inside the window: all its time is recent.
      auto it = earlier.find({p.pid, p.name});
      if (it != earlier.end()) used = now >= it->second ? now - it->second : 0;
    }
    recent[p.pid] = used;
  }
  auto byCPU = [&](const procStatFields& a, const procStatFields& b) {
    uint64_t ra = recent[a.pid], rb = recent[b.pid];
    if (ra != rb) return ra > rb;
    return a.utime + a.stime > b.utime + b.stime;
  };
  auto byRSS = [](const procStatFields& a, const procStatFields& b) { return a.rssPages > b.rssPages; };
  // Only the first five matter: a partial sort keeps 5,000 processes cheap.
  std::partial_sort(procs.begin(), procs.begin() + static_cast<std::ptrdiff_t>(n), procs.end(), byCPU);
  for (size_t i = 0; i < n; ++i) cpu.push_back(toProcessInfo(procs[i]));
  std::partial_sort(procs.begin(), procs.begin() + static_cast<std::ptrdiff_t>(n), procs.end(), byRSS);
  for (size_t i = 0; i < n; ++i) ram.push_back(toProcessInfo(procs[i]));
  return {cpu, ram};
}

namespace {
// One stat record with plain system calls: a busy server has thousands of
// processes, and a stream object per file costs more than the read itself.
bool readSmallFile(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[4096];
  bool ok = true;
  while (out.size() < 64 * 1024) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}
}  // namespace

std::vector<procStatFields> readProcessSnapshot() {
  std::vector<procStatFields> procs;
  std::string text;
  for (const auto& dir : listHostDir("/proc", "[0-9]*")) {
    // A process may end between the listing and the read: just skip it.
    if (!readSmallFile(hostPath(dir + "/stat"), text)) continue;
    if (auto p = parseProcStat(text)) procs.push_back(std::move(*p));
  }
  return procs;
}

std::pair<std::vector<ProcessInfo>, std::vector<ProcessInfo>> linuxTopProcesses(
    const std::vector<procStatFields>* before) {
  return topProcesses(readProcessSnapshot(), before);
}

// ---- memory ----------------------------------------------------------------------

void parseMemInfo(std::string_view text, PerfInfo& p) {
  uint64_t total = 0, avail = 0;
  for (const auto& line : split(text, "\n")) {
    auto f = fields(line);
    if (f.size() < 2) continue;
    if (f[0] == "MemTotal:") total = uintOrZero(f[1]);
    else if (f[0] == "MemAvailable:") avail = uintOrZero(f[1]);
  }
  if (total == 0) return;
  const double gib = 1048576.0;
  p.MemTotalGB = static_cast<double>(total) / gib;
  p.MemFreeGB = static_cast<double>(avail) / gib;
  p.MemUsedPct = (static_cast<double>(total) - static_cast<double>(avail)) / static_cast<double>(total) * 100;
}

void linuxMemInfo(PerfInfo& p) {
  std::string text;
  if (!readHostFileOK("/proc/meminfo", text)) return;
  parseMemInfo(text, p);
}

// ---- disks -----------------------------------------------------------------------

std::string unescapeMountField(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<MountEntry> parseMounts(std::string_view text) {
  std::vector<MountEntry> out;
  for (const auto& line : split(text, "\n")) {
    auto f = fields(line);
    if (f.size() < 3) continue;
    // The kernel writes blanks in mount points as \040; statfs needs the
    // real path, and the report shows the real name.
    out.push_back(MountEntry{unescapeMountField(f[1]), f[2], unescapeMountField(f[0])});
  }
  return out;
}

bool defaultStatfs(const std::string& mountPoint, FsStats& out) {
  struct statfs st{};
  if (statfs(hostPath(mountPoint).c_str(), &st) != 0) return false;
  out.blocks = static_cast<uint64_t>(st.f_blocks);
  out.freeBlocks = static_cast<uint64_t>(st.f_bfree);
  out.availBlocks = static_cast<uint64_t>(st.f_bavail);
  // Block counts are in fragment-size units, as df reads them.
  out.blockSize = static_cast<uint64_t>(st.f_frsize > 0 ? st.f_frsize : st.f_bsize);
  return true;
}

void linuxDiskInfo(PerfInfo& p, const StatfsFn& fs) {
  std::string text;
  if (!readHostFileOK("/proc/mounts", text)) return;
  std::set<std::string> seen;
  std::set<std::string> devices;
  for (const auto& m : parseMounts(text)) {
    // A container's root is an overlay (its layers elsewhere are not).
    const bool containerRoot = m.mountPoint == "/" && m.fsType == "overlay";
    if (!containerRoot &&
        std::find(pseudoFSTypes.begin(), pseudoFSTypes.end(), m.fsType) != pseudoFSTypes.end())
      continue;
    // Containers bind single files (/etc/hostname, /etc/resolv.conf) from
    // the host's disk: a file is never a drive.
    std::error_code ec;
    const std::string where = hostPath(m.mountPoint);
    if (std::filesystem::exists(where, ec) && !std::filesystem::is_directory(where, ec)) continue;
    bool pseudo = false;
    for (const auto& prefix : pseudoMountPrefixes) pseudo = pseudo || startsWith(m.mountPoint, prefix);
    if (pseudo || seen.count(m.mountPoint)) continue;
    // A bind mount shows the same device again under another path: it is
    // the same space, not a second disk (df lists it once too).
    bool deviceNode = startsWith(m.device, "/");
    if (deviceNode && devices.count(m.device)) continue;
    seen.insert(m.mountPoint);
    FsStats st;
    if (!fs || !fs(m.mountPoint, st)) continue;
    if (st.blocks == 0) continue;
    if (deviceNode) devices.insert(m.device);
    DiskInfo d;
    d.Drive = m.mountPoint;
    const double gib = 1073741824.0;
    const double bs = static_cast<double>(st.blockSize);
    double size = static_cast<double>(st.blocks) * bs;
    // As df counts them: free is what users can still write (the blocks
    // reserved for root excluded), and the use is measured against used +
    // that free space, so a disk whose users cannot write reads 100%.
    double used = static_cast<double>(st.blocks >= st.freeBlocks ? st.blocks - st.freeBlocks : 0) * bs;
    double avail = static_cast<double>(st.availBlocks) * bs;
    d.TotalGB = size / gib;
    d.FreeGB = avail / gib;
    d.UsedPct = used + avail == 0 ? 0 : used / (used + avail) * 100;
    p.Disks.push_back(d);
  }
}

// ---- power and journal -------------------------------------------------------------

std::string linuxPowerPlan() {
  for (const auto& dir : listHostDir("/sys/class/power_supply", "*")) {
    std::string text;
    if (!readHostFileOK(dir + "/status", text)) continue;
    std::string t = trimSpace(text);
    if (!t.empty()) return "Power supply: " + t;
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
      {"cpupower", {"frequency-info", "-p"}},
      {"tuned-adm", {"active"}},
  };
  for (const auto& [name, args] : tools) {
    auto r = hiddenCmdTimeout(std::chrono::seconds(3), name, args)->output();
    if (!r.ok()) continue;
    std::string first = trimSpace(split(r.output, "\n")[0]);
    if (!first.empty()) return first;
  }
  return "N/A (Linux)";
}

int countJournalLines(std::string_view out) {
  std::string t = trimSpace(out);
  if (t.empty()) return 0;
  size_t n = std::count(t.begin(), t.end(), '\n') + 1;
  return n > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                  : static_cast<int>(n);
}

int linuxCriticalEvents() {
  auto r = hiddenCmdTimeout(std::chrono::seconds(5), "journalctl",
                            {"-p", "err", "-S", "24 hours ago", "--no-pager", "-q"})
               ->output();
  if (!r.ok()) return 0;
  return countJournalLines(r.output);
}

PerfInfo collectPerfInfo(const SleepFn& sleep, const StatfsFn& fs) {
  PerfInfo p;
  // The process snapshots bracket the CPU sampling window, so the top list
  // names what used the CPU while the load was measured.
  std::vector<procStatFields> before = readProcessSnapshot();
  p.CPULoadPct = linuxCPULoad(sleep);
  auto [cpu, ram] = linuxTopProcesses(&before);
  p.TopCPUProcs = std::move(cpu);
  p.TopRAMProcs = std::move(ram);
  linuxMemInfo(p);
  linuxDiskInfo(p, fs);
  p.PowerPlan = linuxPowerPlan();
  p.CritEventCount = linuxCriticalEvents();
  EventSummary ev;
  ev.Note = "Event log analyzer disponível apenas em Windows";
  p.Events = ev;
  return p;
}

PerfInfo GetPerfInfo(std::string* err) {
  if (err) err->clear();
  return collectPerfInfo({});
}

}  // namespace corvane
