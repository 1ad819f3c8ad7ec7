// Security posture: firmware identity, antivirus, domain join, disks, firewall.
#include "base/text.h"
#include "collect/cmd.h"
#include "collect/host/hostinv.h"
#include "collect/host/hostinv_internal.h"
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
  // Only realm's own empty list says "no domain"; without realm (or with
  // realmd unreachable) nothing is known either way.
  if (!commandExists("realm")) return "desconhecido (realm ausente)";
  auto r = quiet(5, "realm", {"list"});
  if (!r.ok()) return "desconhecido";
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
  // A kernel with the three built-in chains empty and accepting lists them
  // all the same: only a rule or a refusing policy is a firewall. Rules that
  // live in nftables tables of their own do not show in iptables' listing.
  auto r = quiet(3, "iptables", {"-L"});
  if (r.ok() && iptablesListingFilters(r.output)) return "ON";
  if (commandExists("nft")) {
    auto n = quiet(3, "nft", {"list", "ruleset"});
    if (n.ok()) return nftRulesetFilters(n.output) ? "ON" : "OFF";
  }
  if (!r.ok()) return "desconhecido";
  return "OFF";
}

bool iptablesListingFilters(std::string_view listing) {
  for (const auto& raw : split(listing, "\n")) {
    std::string line = trimSpace(raw);
    // "# Warning: iptables-legacy tables present, ..." is no rule.
    if (line.empty() || line[0] == '#') continue;
    if (startsWith(line, "Chain ")) {
      // "Chain INPUT (policy DROP)"; user chains read "(N references)".
      auto at = line.find("(policy ");
      if (at != std::string::npos && !startsWith(std::string_view(line).substr(at + 8), "ACCEPT")) return true;
      continue;
    }
    if (startsWith(line, "target ") && contains(line, "destination")) continue;  // column header
    return true;  // a rule
  }
  return false;
}

bool nftRulesetFilters(std::string_view ruleset) {
  int depth = 0;
  int chainDepth = -1;  // depth inside the chain block being read, -1 outside
  for (const auto& raw : split(ruleset, "\n")) {
    std::string line = trimSpace(raw);
    if (line.empty() || line[0] == '#') continue;
    if (chainDepth >= 0 && depth == chainDepth) {
      if (line == "}") {
        chainDepth = -1;
        --depth;
        continue;
      }
      // The chain's own declarations: "type filter hook input priority 0;
      // policy drop;", "policy accept;", "comment ...", "devices = ...".
      if (startsWith(line, "type ") || startsWith(line, "policy ")) {
        auto at = line.find("policy ");
        if (at != std::string::npos && !startsWith(std::string_view(line).substr(at + 7), "accept")) return true;
        continue;
      }
      if (startsWith(line, "comment ") || startsWith(line, "devices ")) continue;
      return true;  // a rule
    }
    for (char c : line) {
      if (c == '{') ++depth;
      if (c == '}') --depth;
    }
    if (chainDepth < 0 && startsWith(line, "chain ") && endsWith(line, "{")) chainDepth = depth;
  }
  return false;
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
