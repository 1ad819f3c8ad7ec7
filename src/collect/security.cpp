// Security posture: firmware identity, antivirus, domain join, disks, firewall.
#include "base/text.h"
#include "collect/cmd.h"
#include "collect/hostinv.h"
#include "collect/hostinv_internal.h"
#include "collect/hostpath.h"

namespace corvane {

const std::vector<AVService> knownAVServices = {
    {"clamd", "ClamAV"},
    {"clamav-daemon", "ClamAV"},
    {"sophos-av", "Sophos AV"},
    {"sav-protect", "Sophos AV"},
    {"bdagentd", "Bitdefender Endpoint"},
    {"bdsec", "Bitdefender Endpoint"},
    {"epagentd", "Bitdefender Endpoint"},
    {"eset", "ESET"},
    {"esets_daemon", "ESET"},
    {"kaspersky", "Kaspersky"},
    {"kesl", "Kaspersky Endpoint"},
    {"comodo", "Comodo AV"},
    {"drweb", "Dr.Web"},
};

namespace {
CmdResult quiet(int seconds, const std::string& name, const std::vector<std::string>& args) {
  return hiddenCmdTimeout(std::chrono::seconds(seconds), name, args)->output();
}

// Leading decimal digits of s, stopping at the first non-digit; saturating.
uint64_t leadingDigits(std::string_view s) {
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    unsigned d = static_cast<unsigned>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return UINT64_MAX;
    v = v * 10 + d;
  }
  return v;
}
}  // namespace

std::string readDMI(const std::string& name) {
  std::string text;
  if (!readHostFileOK("/sys/class/dmi/id/" + name, text)) return "N/A";
  std::string t = trimSpace(text);
  return t.empty() ? "N/A" : t;
}

std::pair<std::string, std::string> linuxAntivirusInfo() {
  for (const auto& av : knownAVServices) {
    auto r = quiet(3, "systemctl", {"is-active", av.service});
    if (r.ok() && trimSpace(r.output) == "active") return {av.display, "enabled"};
  }
  return {"nenhum detectado", "unknown"};
}

std::string parseRealmList(std::string_view out) {
  if (trimSpace(out).empty()) return "Workgroup";
  for (const auto& raw : split(out, "\n")) {
    std::string line = trimSpace(raw);
    if (!startsWith(line, "domain-name:")) continue;
    std::string rest = trimSpace(std::string_view(line).substr(12));
    if (!rest.empty()) return "Domain Joined (" + rest + ")";
  }
  return "Domain Joined";
}

std::string linuxDomainJoin() {
  auto r = quiet(5, "realm", {"list"});
  if (!r.ok()) return "Workgroup";
  return parseRealmList(r.output);
}

std::vector<DiskHealthInfo> linuxDiskHealth() {
  std::vector<DiskHealthInfo> out;
  for (const auto& dev : listHostDir("/sys/block", "sd*")) {
    DiskHealthInfo d;
    std::string text;
    if (readHostFileOK(dev + "/device/model", text)) d.Model = trimSpace(text);
    else d.Model = dev.substr(dev.rfind('/') + 1);
    if (readHostFileOK(dev + "/device/state", text)) {
      d.Status = trimSpace(text);
      if (d.Status == "running") d.Status = "OK";
    } else {
      d.Status = "Unknown";
    }
    if (readHostFileOK(dev + "/size", text) && !trimSpace(text).empty()) {
      uint64_t sectors = leadingDigits(fields(text)[0]);
      d.SizeGB = static_cast<double>(sectors) * 512.0 / 1073741824.0;
    }
    out.push_back(d);
  }
  return out;
}

std::string linuxFirewallStatus() {
  if (auto r = quiet(3, "ufw", {"status"}); r.ok()) {
    std::string low = toLower(r.output);
    if (contains(low, "status: active")) return "ON";
    if (contains(low, "status: inactive")) return "OFF";
  }
  if (auto r = quiet(3, "firewall-cmd", {"--state"}); r.ok() && trimSpace(r.output) == "running") return "ON";
  auto r = quiet(3, "iptables", {"-L"});
  if (!r.ok()) return "desconhecido";
  return split(trimSpace(r.output), "\n").size() < 3 ? "OFF" : "ON";
}

SecurityInfo GetSecurityInfo(std::string* err) {
  if (err) err->clear();
  SecurityInfo s;
  s.SerialNumber = readDMI("product_serial");
  s.BIOSVersion = readDMI("bios_version");
  auto [name, state] = linuxAntivirusInfo();
  s.AntivirusName = name;
  s.AntivirusState = state;
  s.DomainJoin = linuxDomainJoin();
  s.DiskHealth = linuxDiskHealth();
  s.FirewallDomain = linuxFirewallStatus();
  s.FirewallPrivate = s.FirewallDomain;
  s.FirewallPublic = s.FirewallDomain;
  return s;
}

}  // namespace corvane
