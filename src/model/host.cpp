#include "model/host.h"

namespace corvane {

namespace {
// The placeholder element records have no fields; should one ever be
// written it appears as an empty object.
void writeEmptyObject(json::Writer& w) {
  w.beginObject();
  w.endObject();
}
}  // namespace

void writeValue(json::Writer& w, const SysInfo& v) {
  w.beginObject();
  w.field("Hostname", v.Hostname);
  w.field("Domain", v.Domain);
  w.field("Username", v.Username);
  w.field("OSName", v.OSName);
  w.field("OSVersion", v.OSVersion);
  w.field("BuildNumber", v.BuildNumber);
  w.field("CPUName", v.CPUName);
  w.field("TotalRAMGB", v.TotalRAMGB);
  w.field("Uptime", v.Uptime);
  w.field("Timezone", v.Timezone);
  w.field("IsAdmin", v.IsAdmin);
  w.field("RuntimeVersion", v.RuntimeVersion);
  w.endObject();
}

void writeValue(json::Writer& w, const ProcessInfo& v) {
  w.beginObject();
  w.field("Name", v.Name);
  w.field("PID", v.PID);
  w.field("CPUTime", v.CPUTime);
  w.field("MemoryMB", v.MemoryMB);
  w.endObject();
}

void writeValue(json::Writer& w, const DiskInfo& v) {
  w.beginObject();
  w.field("Drive", v.Drive);
  w.field("TotalGB", v.TotalGB);
  w.field("FreeGB", v.FreeGB);
  w.field("UsedPct", v.UsedPct);
  w.endObject();
}

void writeValue(json::Writer& w, const EventRecord&) { writeEmptyObject(w); }

void writeValue(json::Writer& w, const EventSummary& v) {
  w.beginObject();
  w.field("NoiseFiltered", v.NoiseFiltered);
  w.field("SignalCount", v.SignalCount);
  w.field("Categories", v.Categories);
  w.field("TopEvents", v.TopEvents);
  w.field("CollectedOK", v.CollectedOK);
  w.field("Note", v.Note);
  w.endObject();
}

void writeValue(json::Writer& w, const PerfInfo& v) {
  w.beginObject();
  w.field("CPULoadPct", v.CPULoadPct);
  w.field("TopCPUProcs", v.TopCPUProcs);
  w.field("MemTotalGB", v.MemTotalGB);
  w.field("MemFreeGB", v.MemFreeGB);
  w.field("MemUsedPct", v.MemUsedPct);
  w.field("TopRAMProcs", v.TopRAMProcs);
  w.field("Disks", v.Disks);
  w.field("PowerPlan", v.PowerPlan);
  w.field("CritEventCount", v.CritEventCount);
  w.field("Events", v.Events);
  w.endObject();
}

void writeValue(json::Writer& w, const DiskHealthInfo& v) {
  w.beginObject();
  w.field("Model", v.Model);
  w.field("Serial", v.Serial);
  w.field("Status", v.Status);
  w.field("SizeGB", v.SizeGB);
  w.endObject();
}

void writeValue(json::Writer& w, const SecurityInfo& v) {
  w.beginObject();
  w.field("SerialNumber", v.SerialNumber);
  w.field("BIOSVersion", v.BIOSVersion);
  w.field("AntivirusName", v.AntivirusName);
  w.field("AntivirusState", v.AntivirusState);
  w.field("DomainJoin", v.DomainJoin);
  w.field("DiskHealth", v.DiskHealth);
  w.field("FirewallDomain", v.FirewallDomain);
  w.field("FirewallPrivate", v.FirewallPrivate);
  w.field("FirewallPublic", v.FirewallPublic);
  w.endObject();
}

void writeValue(json::Writer& w, const GPUInfo& v) {
  w.beginObject();
  w.field("Name", v.Name);
  w.field("DriverVersion", v.DriverVersion);
  w.field("VRAMMB", v.VRAMMB);
  w.endObject();
}

void writeValue(json::Writer& w, const BatteryInfo& v) {
  w.beginObject();
  w.field("Present", v.Present);
  w.field("HealthPct", v.HealthPct);
  w.field("CycleCount", v.CycleCount);
  w.field("Status", v.Status);
  w.field("EstimatedRunMin", v.EstimatedRunMin);
  w.endObject();
}

void writeValue(json::Writer& w, const TPMInfo& v) {
  w.beginObject();
  w.field("Present", v.Present);
  w.field("Version", v.Version);
  w.field("Ready", v.Ready);
  w.field("Activated", v.Activated);
  w.endObject();
}

void writeValue(json::Writer& w, const BitLockerVolume&) { writeEmptyObject(w); }
void writeValue(json::Writer& w, const WindowsUpdateInfo&) { writeEmptyObject(w); }
void writeValue(json::Writer& w, const DriverRecord&) { writeEmptyObject(w); }
void writeValue(json::Writer& w, const DiskReliability&) { writeEmptyObject(w); }
void writeValue(json::Writer& w, const PhysicalDisk&) { writeEmptyObject(w); }

void writeValue(json::Writer& w, const DriverInventory& v) {
  w.beginObject();
  w.field("Total", v.Total);
  w.field("CriticalOld", v.CriticalOld);
  w.field("CollectedOK", v.CollectedOK);
  w.field("Note", v.Note);
  w.endObject();
}

void writeValue(json::Writer& w, const HWExtra& v) {
  w.beginObject();
  w.field("GPU", v.GPU);
  w.field("Battery", v.Battery);
  w.field("TPM", v.TPM);
  w.field("BitLocker", v.BitLocker);
  w.field("WindowsUpdate", v.WindowsUpdate);
  w.field("Drivers", v.Drivers);
  w.field("StorageReliability", v.StorageReliability);
  w.field("PhysicalDisks", v.PhysicalDisks);
  w.field("DirtyVolumes", v.DirtyVolumes);
  w.field("CollectedAsAdmin", v.CollectedAsAdmin);
  w.field("StorageNote", v.StorageNote);
  w.endObject();
}

void writeValue(json::Writer& w, const AgentStatus& v) {
  w.beginObject();
  w.field("Name", v.Name);
  w.field("Installed", v.Installed);
  w.field("Running", v.Running);
  w.field("Service", v.Service);
  w.field("State", v.State);
  w.endObject();
}

void writeValue(json::Writer& w, const AgentsInfo& v) {
  w.beginObject();
  w.field("Agents", v.Agents);
  w.endObject();
}

void writeValue(json::Writer& w, const ReplicationPartner&) { writeEmptyObject(w); }

void writeValue(json::Writer& w, const ADInfo& v) {
  w.beginObject();
  w.field("IsDomainController", v.IsDomainController);
  w.field("DomainRole", v.DomainRole);
  w.field("DomainName", v.DomainName);
  w.field("DCDiagOK", v.DCDiagOK);
  w.field("DCDiagWarnings", v.DCDiagWarnings);
  w.field("DCDiagFailures", v.DCDiagFailures);
  w.field("ReplicationPartners", v.ReplicationPartners);
  w.field("FSMORoles", v.FSMORoles);
  w.field("HasRSAT", v.HasRSAT);
  w.field("HasAdmin", v.HasAdmin);
  w.field("CollectedOK", v.CollectedOK);
  w.field("Note", v.Note);
  w.endObject();
}

const char* const kRuntimeLabel = "Compilador";

}  // namespace corvane
