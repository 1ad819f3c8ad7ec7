// Records of the host-inventory collectors: system identity, local
// performance, security posture, hardware extras, management agents and the
// Active Directory note. All are written to JSON with their field names as
// keys.
//
// Several fields exist only so the JSON keeps the shape the support desk's
// tooling expects from the Windows collectors (BitLocker, pending updates,
// driver inventory, AD checks...). On Linux they are never filled, so their
// element records carry no fields of their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// ---- System information ---------------------------------------------------

// Identity of the machine and of the run.
struct SysInfo {
  std::string Hostname;
  std::string Domain;          // never filled on Linux
  std::string Username;        // from USER; empty when unset
  std::string OSName;          // PRETTY_NAME, "Linux" as fallback
  std::string OSVersion;       // VERSION_ID
  std::string BuildNumber;     // kernel release
  std::string CPUName;
  double TotalRAMGB = 0;       // MemTotal kB / 1048576
  Duration Uptime{0};          // whole seconds since boot
  std::string Timezone;        // TZ name, "Local" or "UTC"
  bool IsAdmin = false;        // real user id is 0
  std::string RuntimeVersion;  // toolchain the program was built with
};

// ---- Performance ----------------------------------------------------------

// One process of the top-CPU or top-memory lists.
struct ProcessInfo {
  std::string Name;     // command name without the parentheses
  std::string PID;
  std::string CPUTime;  // user+system as HH:MM:SS (hours may exceed two digits)
  double MemoryMB = 0;  // resident set in MiB
};

// One real mounted file system.
struct DiskInfo {
  std::string Drive;   // mount point
  double TotalGB = 0;  // GiB
  double FreeGB = 0;   // GiB, root-reserved blocks included
  double UsedPct = 0;
};

// One categorised event-log entry; the Linux collector produces none.
struct EventRecord {};

// Structured event-log summary; on Linux only Note is set.
struct EventSummary {
  int NoiseFiltered = 0;
  int SignalCount = 0;
  std::map<std::string, int> Categories;
  std::vector<EventRecord> TopEvents;
  bool CollectedOK = false;
  std::string Note;
};

// Result of the local-performance collector.
struct PerfInfo {
  double CPULoadPct = 0;
  std::vector<ProcessInfo> TopCPUProcs;  // at most 5, highest CPU time first
  double MemTotalGB = 0;                 // GiB
  double MemFreeGB = 0;                  // available memory, GiB
  double MemUsedPct = 0;
  std::vector<ProcessInfo> TopRAMProcs;  // at most 5, largest RSS first
  std::vector<DiskInfo> Disks;           // mount-table order
  std::string PowerPlan;                 // "N/A (Linux)" when nothing found
  int CritEventCount = 0;                // error-level journal lines, 24 h
  std::optional<EventSummary> Events;
};

// ---- Security posture -----------------------------------------------------

// State of one sd* block device.
struct DiskHealthInfo {
  std::string Model;   // device name when the model cannot be read
  std::string Serial;  // never filled
  std::string Status;  // "OK", the kernel state text, or "Unknown"
  double SizeGB = 0;   // sectors * 512 / 2^30
};

// Identification and basic security posture of the machine.
struct SecurityInfo {
  std::string SerialNumber;    // "N/A" when unreadable
  std::string BIOSVersion;     // "N/A" when unreadable
  std::string AntivirusName;   // or "nenhum detectado"
  std::string AntivirusState;  // "enabled" or "unknown"
  std::string DomainJoin;
  std::vector<DiskHealthInfo> DiskHealth;
  std::string FirewallDomain;  // "ON", "OFF" or "desconhecido"
  std::string FirewallPrivate; // same value as FirewallDomain
  std::string FirewallPublic;  // same value as FirewallDomain
};

// ---- Hardware extras ------------------------------------------------------

// First GPU with a known kernel driver.
struct GPUInfo {
  std::string Name;           // "GPU (driver: <driver>)"
  std::string DriverVersion;  // PCI subsystem id
  int VRAMMB = 0;             // not available on Linux
};

// First battery.
struct BatteryInfo {
  bool Present = false;
  int HealthPct = 0;  // full / design * 100, truncated; may exceed 100
  int CycleCount = 0;
  std::string Status;
  int EstimatedRunMin = 0;  // not available on Linux
};

// Trusted Platform Module.
struct TPMInfo {
  bool Present = false;
  std::string Version;  // "2.0", "1.2" or empty
  bool Ready = false;
  bool Activated = false;
};

// Element records of slots the Linux collector never fills.
struct BitLockerVolume {};
struct WindowsUpdateInfo {};
struct DriverRecord {};
struct DiskReliability {};
struct PhysicalDisk {};

// Inventory of old critical drivers; on Linux only Note is set.
struct DriverInventory {
  int Total = 0;
  std::vector<DriverRecord> CriticalOld;
  bool CollectedOK = false;
  std::string Note;
};

// Supplementary hardware details.
struct HWExtra {
  std::optional<GPUInfo> GPU;
  std::optional<BatteryInfo> Battery;
  std::optional<TPMInfo> TPM;
  std::vector<BitLockerVolume> BitLocker;
  std::optional<WindowsUpdateInfo> WindowsUpdate;
  std::optional<DriverInventory> Drivers;
  std::vector<DiskReliability> StorageReliability;
  std::vector<PhysicalDisk> PhysicalDisks;
  std::vector<std::string> DirtyVolumes;
  bool CollectedAsAdmin = false;
  std::string StorageNote;
};

// ---- Management agents ----------------------------------------------------

// State of one management agent of the fixed agent table.
struct AgentStatus {
  std::string Name;
  bool Installed = false;
  bool Running = false;
  std::string Service;  // unit that answered; empty when none
  std::string State;    // "Running", "Stopped" or "Not Found"
};

// Result of the agents check, one entry per table row in table order.
struct AgentsInfo {
  std::vector<AgentStatus> Agents;
};

// ---- Active Directory -----------------------------------------------------

// One AD replication partner; never produced on Linux.
struct ReplicationPartner {};

// Domain-controller checks; on Linux only Note is set.
struct ADInfo {
  bool IsDomainController = false;
  int DomainRole = 0;
  std::string DomainName;
  bool DCDiagOK = false;
  std::vector<std::string> DCDiagWarnings;
  std::vector<std::string> DCDiagFailures;
  std::vector<ReplicationPartner> ReplicationPartners;
  std::map<std::string, std::string> FSMORoles;  // role name -> holder
  bool HasRSAT = false;
  bool HasAdmin = false;
  bool CollectedOK = false;
  std::string Note;
};

void writeValue(json::Writer& w, const SysInfo& v);
void writeValue(json::Writer& w, const ProcessInfo& v);
void writeValue(json::Writer& w, const DiskInfo& v);
void writeValue(json::Writer& w, const EventRecord& v);
void writeValue(json::Writer& w, const EventSummary& v);
void writeValue(json::Writer& w, const PerfInfo& v);
void writeValue(json::Writer& w, const DiskHealthInfo& v);
void writeValue(json::Writer& w, const SecurityInfo& v);
void writeValue(json::Writer& w, const GPUInfo& v);
void writeValue(json::Writer& w, const BatteryInfo& v);
void writeValue(json::Writer& w, const TPMInfo& v);
void writeValue(json::Writer& w, const BitLockerVolume& v);
void writeValue(json::Writer& w, const WindowsUpdateInfo& v);
void writeValue(json::Writer& w, const DriverRecord& v);
void writeValue(json::Writer& w, const DiskReliability& v);
void writeValue(json::Writer& w, const PhysicalDisk& v);
void writeValue(json::Writer& w, const DriverInventory& v);
void writeValue(json::Writer& w, const HWExtra& v);
void writeValue(json::Writer& w, const AgentStatus& v);
void writeValue(json::Writer& w, const AgentsInfo& v);
void writeValue(json::Writer& w, const ReplicationPartner& v);
void writeValue(json::Writer& w, const ADInfo& v);

// Label of the runtime-version field (SysInfo.RuntimeVersion) in the report.
extern const char* const kRuntimeLabel;

// ---- raw readings and fixed-table rows of the host collectors ----------

// Two /proc/stat readings give the CPU load between them.
struct CPUSample {
  uint64_t idle = 0;
  uint64_t total = 0;
};

// One line of /proc/mounts.
struct MountEntry {
  std::string mountPoint;  // octal escapes (\040 etc.) decoded
  std::string fsType;
  std::string device;  // the source field ("/dev/sda2", "tmpfs", "server:/x")
};

// What statfs says of one mounted file system.
struct FsStats {
  uint64_t blocks = 0;
  uint64_t freeBlocks = 0;
  uint64_t blockSize = 0;
  uint64_t availBlocks = 0;  // free to ordinary users (root's reserve excluded)
};

// A security product recognised by its service unit.
struct AVService {
  const char* service;
  const char* display;
};

// A management agent and the unit names it may run under.
struct AgentDef {
  const char* display;
  std::vector<const char*> units;
};

}  // namespace corvane
