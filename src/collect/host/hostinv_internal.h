// Internals of the host-inventory collectors, exposed for tests, fuzzing and
// benchmarks. Parsers are pure functions of text; readers take their paths
// through hostPath() so a fixture tree can stand in for the live system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_writer.h"  // Duration
#include "model/host.h"

namespace corvane {

// ---- shared helpers --------------------------------------------------------

// Entries of the host directory `dirAbs` (a logical path such as "/proc")
// whose names match the shell pattern, as logical paths in byte order.
std::vector<std::string> listHostDir(const std::string& dirAbs, const char* pattern);
// True when the logical path exists on the host (or fixture tree).
bool hostPathExists(const std::string& absolute);
// Whole-file read through the fixture root; false when unreadable.
bool readHostFileOK(const std::string& absolute, std::string& out);

// Strict unsigned decimal: digits only, no sign or blanks; out-of-range or
// anything else is nullopt.
std::optional<uint64_t> parseUintStrict(std::string_view s);

// ---- system information ----------------------------------------------------

std::pair<std::string, std::string> parseOSRelease(std::string_view text);
std::string parseKernelRelease(std::string_view text);
std::string parseCPUName(std::string_view text);
double parseTotalRAMGB(std::string_view text);
Duration parseUptime(std::string_view text);

std::pair<std::string, std::string> linuxOSRelease();
std::string linuxUname();
std::string linuxCPUName();
double linuxTotalRAM();
Duration linuxUptime();

// Name of the process's local zone: the TZ value when it names a loadable
// zone, the system default's name (or its offset, "UTC-0300", when nothing
// names it), "UTC" when nothing could be loaded.
// `tz` is nullptr when TZ is unset.
std::string localZoneName(const char* tz);
// Toolchain the program was built with, e.g. "GCC 12.2.0".
std::string runtimeVersion();

// ---- performance -----------------------------------------------------------

struct procStatFields {
  std::string pid;
  std::string name;
  uint64_t rssPages = 0;
  uint64_t utime = 0;
  uint64_t stime = 0;
};

extern const std::vector<std::string> pseudoFSTypes;
extern const std::vector<std::string> pseudoMountPrefixes;

std::optional<procStatFields> parseProcStat(std::string_view text);
CPUSample parseCPUSample(std::string_view procStat);
double cpuLoadBetween(CPUSample a, CPUSample b);
// Fills MemTotalGB, MemFreeGB, MemUsedPct from the text of /proc/meminfo.
void parseMemInfo(std::string_view text, PerfInfo& p);

std::vector<MountEntry> parseMounts(std::string_view text);
// Decodes the kernel's \ooo escapes of /proc/mounts fields.
std::string unescapeMountField(std::string_view s);
std::string formatCPUTime(uint64_t ticks);
ProcessInfo toProcessInfo(const procStatFields& p);
// Orders processes into the top-CPU and top-memory lists (5 each). With an
// earlier snapshot the CPU list ranks by the time used since that snapshot.
std::pair<std::vector<ProcessInfo>, std::vector<ProcessInfo>> topProcesses(
    std::vector<procStatFields> procs, const std::vector<procStatFields>* before = nullptr);
std::vector<procStatFields> readProcessSnapshot();

// statfs of a mount point (a logical path); false on error.
using StatfsFn = std::function<bool(const std::string& mountPoint, FsStats& out)>;
bool defaultStatfs(const std::string& mountPoint, FsStats& out);

using SleepFn = std::function<void(Duration)>;
double linuxCPULoad(const SleepFn& sleep = {});
std::pair<std::vector<ProcessInfo>, std::vector<ProcessInfo>> linuxTopProcesses(
    const std::vector<procStatFields>* before = nullptr);
void linuxMemInfo(PerfInfo& p);
void linuxDiskInfo(PerfInfo& p, const StatfsFn& fs = defaultStatfs);
std::string linuxPowerPlan();
int linuxCriticalEvents();
int countJournalLines(std::string_view out);
// GetPerfInfo with the 500 ms pause replaceable (tests and benchmarks).
PerfInfo collectPerfInfo(const SleepFn& sleep, const StatfsFn& fs = defaultStatfs);

// ---- security posture ------------------------------------------------------

extern const std::vector<AVService> knownAVServices;

std::string readDMI(const std::string& name);
std::pair<std::string, std::string> linuxAntivirusInfo();
std::string parseRealmList(std::string_view out);
std::string linuxDomainJoin();
std::vector<DiskHealthInfo> linuxDiskHealth();
std::string linuxFirewallStatus();
// Whether a listing filters anything: a rule in some chain, or a built-in
// chain whose policy is not ACCEPT. Empty ACCEPT chains filter nothing.
bool iptablesListingFilters(std::string_view listing);
bool nftRulesetFilters(std::string_view ruleset);

// ---- hardware extras and agents --------------------------------------------

extern const std::vector<AgentDef> linuxAgentDefs;

// (value, error); error is empty on success.
std::pair<long long, std::string> readIntFile(const std::string& path);
std::optional<GPUInfo> linuxGPU();
BatteryInfo linuxBattery();
TPMInfo linuxTPM();

}  // namespace corvane
