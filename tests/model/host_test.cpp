#include "model/host.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

using namespace std::chrono_literals;

struct Case {
  const char* name;
  std::function<std::string()> encode;
  const char* want;
};

SysInfo populatedSys() {
  SysInfo s;
  s.Hostname = "ws01";
  s.Username = "ana";
  s.OSName = "Ubuntu 24.04.1 LTS";
  s.OSVersion = "24.04";
  s.BuildNumber = "6.8.0-45-generic";
  s.CPUName = "Intel(R) Core(TM) i5";
  s.TotalRAMGB = 15.5;
  s.Uptime = 12345s;
  s.Timezone = "America/Sao_Paulo";
  s.IsAdmin = true;
  s.RuntimeVersion = "gcc 12.2.0";
  return s;
}

PerfInfo populatedPerf() {
  PerfInfo p;
  p.CPULoadPct = 12.5;
  // A name with a parenthesis and a blank must come out as one string.
  p.TopCPUProcs = {{"my (proc)", "42", "10:21:00", 1.5}};
  p.MemTotalGB = 16;
  p.MemFreeGB = 4.25;
  p.MemUsedPct = 73.4375;
  p.Disks = {{"/", 100, 25, 75}};
  p.PowerPlan = "N/A (Linux)";
  p.CritEventCount = 3;
  p.Events = EventSummary{};
  p.Events->Note = "Event log analyzer disponível apenas em Windows";
  return p;
}

SecurityInfo populatedSec() {
  SecurityInfo s;
  s.SerialNumber = "N/A";
  s.BIOSVersion = "1.2.3";
  s.AntivirusName = "ClamAV";
  s.AntivirusState = "enabled";
  s.DomainJoin = "Domain Joined (corp.example)";
  s.DiskHealth = {{"sda", "", "OK", 931.5}};
  s.FirewallDomain = s.FirewallPrivate = s.FirewallPublic = "ON";
  return s;
}

HWExtra populatedHW() {
  HWExtra h;
  h.GPU = GPUInfo{"GPU (driver: i915)", "17AA:2292", 0};
  h.Battery = BatteryInfo{true, 73, 120, "Discharging", 0};
  h.TPM = TPMInfo{true, "2.0", true, true};
  h.Drivers = DriverInventory{};
  h.Drivers->Note = "Driver inventory disponível apenas em Windows";
  return h;
}

AgentsInfo populatedAgents() {
  AgentsInfo a;
  a.Agents = {{"Atera Agent", true, true, "atera_agent", "Running"},
              {"Kaseya Agent", false, false, "", "Not Found"}};
  return a;
}

ADInfo populatedAD() {
  ADInfo ad;
  ad.FSMORoles = {{"RID", "dc2"}, {"PDC", "dc1"}};
  ad.Note = "AD checks disponíveis apenas em Windows";
  return ad;
}

TEST(HostModelJSON, KeyOrderNullListsAndNesting) {
  const Case cases[] = {
      {"sys", [] { return toJSON(populatedSys(), 0); },
       R"j({"Hostname":"ws01","Domain":"","Username":"ana",)j"
       R"j("OSName":"Ubuntu 24.04.1 LTS","OSVersion":"24.04",)j"
       R"j("BuildNumber":"6.8.0-45-generic","CPUName":"Intel(R) Core(TM) i5",)j"
       R"j("TotalRAMGB":15.5,"Uptime":12345000000000,)j"
       R"j("Timezone":"America/Sao_Paulo","IsAdmin":true,)j"
       R"j("RuntimeVersion":"gcc 12.2.0"})j"},
      {"perf", [] { return toJSON(populatedPerf(), 0); },
       R"j({"CPULoadPct":12.5,"TopCPUProcs":[{"Name":"my (proc)","PID":"42",)j"
       R"j("CPUTime":"10:21:00","MemoryMB":1.5}],"MemTotalGB":16,)j"
       R"j("MemFreeGB":4.25,"MemUsedPct":73.4375,"TopRAMProcs":null,)j"
       R"j("Disks":[{"Drive":"/","TotalGB":100,"FreeGB":25,"UsedPct":75}],)j"
       R"j("PowerPlan":"N/A (Linux)","CritEventCount":3,)j"
       R"j("Events":{"NoiseFiltered":0,"SignalCount":0,"Categories":null,)j"
       R"j("TopEvents":null,"CollectedOK":false,)j"
       R"j("Note":"Event log analyzer disponível apenas em Windows"}})j"},
      {"security", [] { return toJSON(populatedSec(), 0); },
       R"j({"SerialNumber":"N/A","BIOSVersion":"1.2.3","AntivirusName":"ClamAV",)j"
       R"j("AntivirusState":"enabled","DomainJoin":"Domain Joined (corp.example)",)j"
       R"j("DiskHealth":[{"Model":"sda","Serial":"","Status":"OK","SizeGB":931.5}],)j"
       R"j("FirewallDomain":"ON","FirewallPrivate":"ON","FirewallPublic":"ON"})j"},
      {"hwextra", [] { return toJSON(populatedHW(), 0); },
       R"j({"GPU":{"Name":"GPU (driver: i915)","DriverVersion":"17AA:2292","VRAMMB":0},)j"
       R"j("Battery":{"Present":true,"HealthPct":73,"CycleCount":120,)j"
       R"j("Status":"Discharging","EstimatedRunMin":0},)j"
       R"j("TPM":{"Present":true,"Version":"2.0","Ready":true,"Activated":true},)j"
       R"j("BitLocker":null,"WindowsUpdate":null,)j"
       R"j("Drivers":{"Total":0,"CriticalOld":null,"CollectedOK":false,)j"
       R"j("Note":"Driver inventory disponível apenas em Windows"},)j"
       R"j("StorageReliability":null,"PhysicalDisks":null,"DirtyVolumes":null,)j"
       R"j("CollectedAsAdmin":false,"StorageNote":""})j"},
      {"agents", [] { return toJSON(populatedAgents(), 0); },
       R"j({"Agents":[{"Name":"Atera Agent","Installed":true,"Running":true,)j"
       R"j("Service":"atera_agent","State":"Running"},)j"
       R"j({"Name":"Kaseya Agent","Installed":false,"Running":false,)j"
       R"j("Service":"","State":"Not Found"}]})j"},
      // Map keys come out sorted whatever the insertion order.
      {"ad", [] { return toJSON(populatedAD(), 0); },
       R"j({"IsDomainController":false,"DomainRole":0,"DomainName":"",)j"
       R"j("DCDiagOK":false,"DCDiagWarnings":null,"DCDiagFailures":null,)j"
       R"j("ReplicationPartners":null,"FSMORoles":{"PDC":"dc1","RID":"dc2"},)j"
       R"j("HasRSAT":false,"HasAdmin":false,"CollectedOK":false,)j"
       R"j("Note":"AD checks disponíveis apenas em Windows"})j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.want);
  }
}

TEST(HostModelJSON, EmptyRecordsWriteZeroValuesAndNulls) {
  const Case cases[] = {
      {"sys", [] { return toJSON(SysInfo{}, 0); },
       R"j({"Hostname":"","Domain":"","Username":"","OSName":"","OSVersion":"",)j"
       R"j("BuildNumber":"","CPUName":"","TotalRAMGB":0,"Uptime":0,)j"
       R"j("Timezone":"","IsAdmin":false,"RuntimeVersion":""})j"},
      {"perf", [] { return toJSON(PerfInfo{}, 0); },
       R"j({"CPULoadPct":0,"TopCPUProcs":null,"MemTotalGB":0,"MemFreeGB":0,)j"
       R"j("MemUsedPct":0,"TopRAMProcs":null,"Disks":null,"PowerPlan":"",)j"
       R"j("CritEventCount":0,"Events":null})j"},
      {"security", [] { return toJSON(SecurityInfo{}, 0); },
       R"j({"SerialNumber":"","BIOSVersion":"","AntivirusName":"",)j"
       R"j("AntivirusState":"","DomainJoin":"","DiskHealth":null,)j"
       R"j("FirewallDomain":"","FirewallPrivate":"","FirewallPublic":""})j"},
      {"hwextra", [] { return toJSON(HWExtra{}, 0); },
       R"j({"GPU":null,"Battery":null,"TPM":null,"BitLocker":null,)j"
       R"j("WindowsUpdate":null,"Drivers":null,"StorageReliability":null,)j"
       R"j("PhysicalDisks":null,"DirtyVolumes":null,"CollectedAsAdmin":false,)j"
       R"j("StorageNote":""})j"},
      {"agents", [] { return toJSON(AgentsInfo{}, 0); }, R"j({"Agents":null})j"},
      {"absent record", [] { return toJSON(std::optional<ADInfo>{}, 0); },
       "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.want);
  }
}

}  // namespace
}  // namespace corvane
