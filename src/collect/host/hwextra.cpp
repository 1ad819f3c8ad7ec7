// Hardware extras (GPU, battery, TPM) and management agents.
#include <cmath>
#include <limits>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/host/hostinv.h"
#include "collect/host/hostinv_internal.h"
#include "collect/hostpath.h"

namespace corvane {

const std::vector<AgentDef> linuxAgentDefs = {
    {"Bitdefender Endpoint Security", {"epagentd", "bdsec", "bdagentd"}},
    {"Atera Agent", {"atera_agent", "atera-agent"}},
    {"Splashtop Remote", {"splashtopd", "splashtop-remote"}},
    {"Kaseya Agent", {"kagent", "kaseyavsa"}},
    {"Acronis Backup", {"aakore", "acronis"}},
    {"ThreatLocker", {"threatlocker", "tlagent"}},
};

std::pair<long long, std::string> readIntFile(const std::string& path) {
  std::string text;
  if (!readHostFileOK(path, text)) return {0, "open " + path + ": cannot read"};
  std::string t = trimSpace(text);
  std::string_view digits = t;
  bool neg = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  auto v = parseUintStrict(digits);
  const auto max = static_cast<uint64_t>(std::numeric_limits<long long>::max());
  if (!v || *v > max) return {0, "parse " + path + ": invalid number \"" + t + "\""};
  long long n = static_cast<long long>(*v);
  return {neg ? -n : n, ""};
}

std::optional<GPUInfo> linuxGPU() {
  for (const auto& card : listHostDir("/sys/class/drm", "card[0-9]")) {
    std::string text;
    if (!readHostFileOK(card + "/device/uevent", text)) continue;
    GPUInfo g;
    bool subsysSeen = false;
    for (const auto& line : split(text, "\n")) {
      if (startsWith(line, "DRIVER=")) {
        g.Name = "GPU (driver: " + line.substr(7) + ")";
      } else if (!subsysSeen && startsWith(line, "PCI_SUBSYS_ID=")) {
        g.DriverVersion = line.substr(14);
        subsysSeen = true;
      }
    }
    if (!g.Name.empty()) return g;
  }
  return std::nullopt;
}

BatteryInfo linuxBattery() {
  BatteryInfo b;
  auto bats = listHostDir("/sys/class/power_supply", "BAT*");
  if (bats.empty()) return b;
  const std::string& path = bats.front();
  b.Present = true;
  std::string text;
  if (readHostFileOK(path + "/status", text)) b.Status = trimSpace(text);
  if (auto [c, e] = readIntFile(path + "/cycle_count"); e.empty() && c > 0) {
    b.CycleCount = c > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(c);
  }
  auto orZero = [](std::pair<long long, std::string> r) { return r.second.empty() ? r.first : 0; };
  long long full = orZero(readIntFile(path + "/energy_full"));
  long long design = orZero(readIntFile(path + "/energy_full_design"));
  if (full == 0) full = orZero(readIntFile(path + "/charge_full"));
  if (design == 0) design = orZero(readIntFile(path + "/charge_full_design"));
  if (full > 0 && design > 0) {
    double pct = std::trunc(static_cast<double>(full) / static_cast<double>(design) * 100);
    // A corrupt design figure (1 against a real full charge) must not overflow.
    b.HealthPct = pct > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(pct);
  }
  return b;
}

TPMInfo linuxTPM() {
  TPMInfo t;
  if (!hostPathExists("/sys/class/tpm/tpm0")) return t;
  t.Present = t.Ready = t.Activated = true;
  std::string text;
  if (readHostFileOK("/sys/class/tpm/tpm0/tpm_version_major", text)) {
    std::string v = trimSpace(text);
    if (v == "2") t.Version = "2.0";
    else if (v == "1") t.Version = "1.2";
  }
  return t;
}

HWExtra GetHWExtra() {
  HWExtra h;
  h.GPU = linuxGPU();
  h.Battery = linuxBattery();
  h.TPM = linuxTPM();
  DriverInventory d;
  d.Note = "Driver inventory disponível apenas em Windows";
  h.Drivers = d;
  return h;
}

AgentsInfo GetAgentsInfo() {
  AgentsInfo info;
  for (const auto& def : linuxAgentDefs) {
    AgentStatus st;
    st.Name = def.display;
    st.State = "Not Found";
    for (const char* unit : def.units) {
      auto r = hiddenCmdTimeout(std::chrono::seconds(3), "systemctl", {"is-active", unit})->output();
      if (r.ok() && trimSpace(r.output) == "active") {
        st.Installed = st.Running = true;
        st.Service = unit;
        st.State = "Running";
        break;
      }
      // `is-active` exits 3 for a stopped unit and for one that does not
      // exist alike; whether the unit is installed is its load state.
      auto l = hiddenCmdTimeout(std::chrono::seconds(3), "systemctl",
                                {"show", "-p", "LoadState", "--value", unit})->output();
      if (l.ok() && trimSpace(l.output) == "loaded") {
        st.Installed = true;
        st.Service = unit;
        st.State = "Stopped";
      }
    }
    info.Agents.push_back(st);
  }
  return info;
}

}  // namespace corvane
