#include "collect/wifi/wifi.h"

#include <sys/stat.h>

#include <climits>
#include <set>
#include <cctype>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/hostpath.h"

namespace corvane {

namespace {

// A decimal integer with an optional sign and nothing else around it.
// Anything else is 0; values beyond int are clamped, so an absurd signal
// still reads as "very strong" rather than wrapping to a negative one.
int parseDecimal(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  if (i == s.size()) return 0;
  long long v = 0;
  bool clamped = false;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < '0' || c > '9') return 0;
    if (!clamped) {
      v = v * 10 + (c - '0');
      if (v > static_cast<long long>(INT_MAX) + 1) clamped = true;
    }
  }
  if (neg) return (clamped || v > static_cast<long long>(INT_MAX) + 1) ? INT_MIN : static_cast<int>(-v);
  return (clamped || v > INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Kernel rules for a network device name (dev_valid_name): the name goes
// into a sysfs path, so anything that could climb out of /sys/class/net is
// refused before it gets there.
bool validIfaceName(std::string_view name) {
  if (name.empty() || name.size() >= 16) return false;
  if (name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == ':' || c == '\0' || std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool pathExists(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

// The kernel module behind the interface. readlink -f also prints a path
// whose last component does not exist (a built-in driver has no "module"
// link), which would name the driver "module"; such answers are dropped.
std::string driverName(const std::string& iface, Duration limit) {
  if (!validIfaceName(iface)) return "";
  std::string link = hostPath(strf("/sys/class/net/%s/device/driver/module", iface.c_str()));
  CmdResult r = runCmd(limit, "readlink", {"-f", link});
  if (!r.ok()) return "";
  std::string out = trimSpace(r.output);
  if (out.empty() || !pathExists(out)) return "";
  auto slash = out.rfind('/');
  return slash == std::string::npos ? out : out.substr(slash + 1);
}

}  // namespace

int wifiRSSIFromSignal(int signalPct) {
  if (signalPct <= 0) return -100;
  if (signalPct >= 100) return -50;
  return signalPct / 2 - 100;
}

std::string wifiBandFromChannel(int channel) {
  if (channel >= 1 && channel <= 14) return "2.4GHz";
  if (channel >= 32 && channel <= 177) return "5GHz";
  return "";
}

std::string wifiBandFromFreq(int mhz) {
  if (mhz >= 2400 && mhz <= 2500) return "2.4GHz";
  if (mhz >= 5150 && mhz < 5925) return "5GHz";
  if (mhz >= 5925 && mhz <= 7125) return "6GHz";
  return "";
}

std::vector<std::string> splitNmcli(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == ':' || line[i + 1] == '\\')) {
      // nmcli -t writes ':' as "\:" and '\' as "\\"; undoing only the
      // first would double every backslash of an SSID and turn an SSID
      // ending in '\' into an escaped separator.
      cur += line[i + 1];
      ++i;
    } else if (c == ':') {
      out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(std::move(cur));
  return out;
}

std::vector<WiFiAP> parseNmcliWifiList(std::string_view text) {
  std::vector<WiFiAP> aps;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    std::vector<std::string> f = splitNmcli(line);
    if (f.size() < 7) continue;
    for (auto& s : f) s = trimSpace(s);

    WiFiAP ap;
    ap.IsCurrent = f[0] == "*";
    ap.SSID = f[1];
    ap.BSSID = toLower(f[2]);
    ap.SignalPct = parseDecimal(f[3]);
    ap.Channel = parseDecimal(f[4]);
    // "540 Mbit/s": the number before the unit.
    auto sp = f[5].find(' ');
    if (sp != std::string::npos && sp > 0) ap.RateMbps = parseDecimal(std::string_view(f[5]).substr(0, sp));
    ap.Security = f[6];
    ap.RSSI = wifiRSSIFromSignal(ap.SignalPct);
    ap.Band = wifiBandFromChannel(ap.Channel);
    // The frequency ("5955 MHz"), when listed, decides the band: channel 1
    // is 2.4 GHz or 6 GHz depending on it.
    if (f.size() >= 8) {
      auto fsp = f[7].find(' ');
      int mhz = parseDecimal(std::string_view(f[7]).substr(0, fsp));
      if (std::string band = wifiBandFromFreq(mhz); !band.empty()) ap.Band = band;
    }
    // Hidden networks have no name to roam between; they are left out.
    if (ap.SSID.empty() || ap.BSSID.empty()) continue;
    aps.push_back(std::move(ap));
  }
  return aps;
}

WiFiScan CollectWiFiScan(const WiFiScanLimits& limits) {
  WiFiScan s;
  if (!commandExists("nmcli")) {
    s.Notes.push_back("nmcli not present (NetworkManager required)");
    return s;
  }

  CmdResult dev = runCmd(limits.device, "nmcli", {"-t", "-f", "DEVICE,TYPE,STATE", "device"});
  if (!dev.ok()) {
    s.Notes.push_back("nmcli device error: " + dev.error);
    return s;
  }
  // Device names and types never contain ':' (the kernel refuses it in a
  // name), so a plain split is enough here.
  for (const auto& line : split(dev.output, "\n")) {
    auto f = split(line, ":");
    if (f.size() >= 3 && f[1] == "wifi") {
      s.Available = true;
      s.IfaceName = f[0];
      s.Connected = f[2] == "connected";
      break;
    }
  }
  if (!s.Available) {
    s.Notes.push_back("no wifi interface present");
    return s;
  }

  // NetworkManager's cached scan results: asking for a rescan would take
  // seconds and disturb the connection being diagnosed.
  // Only the access points seen by the interface in use: with a second
  // radio, the listing would mix what both see (and mark both in use).
  CmdResult list = runCmd(limits.list, "nmcli",
                          {"-t", "-f", "IN-USE,SSID,BSSID,SIGNAL,CHAN,RATE,SECURITY,FREQ", "device", "wifi", "list",
                           "ifname", s.IfaceName});
  if (!list.ok()) {
    s.Notes.push_back("nmcli wifi list error: " + list.error);
  } else {
    s.APs = parseNmcliWifiList(list.output);
    for (const auto& ap : s.APs) {
      if (!ap.IsCurrent) continue;
      s.CurrentSSID = ap.SSID;
      s.CurrentBSSID = ap.BSSID;
      s.CurrentSignal = ap.SignalPct;
      s.CurrentRSSI = ap.RSSI;
      s.CurrentBand = ap.Band;
      s.CurrentRadio = ap.RadioType;
      break;
    }
  }

  if (!s.IfaceName.empty()) s.DriverName = driverName(s.IfaceName, limits.driver);
  return s;
}

void AnalyzeWiFiScan(WiFiScan& s) {
  if (!s.Available) return;
  s.Issues.clear();
  s.StickyClient = false;
  s.StickyEvidence.clear();
  s.BetterAPCount = 0;
  s.SameSSIDCount = 0;
  s.BandImbalance = false;
  if (!s.Connected || s.CurrentSSID.empty()) return;

  const int current = s.CurrentSignal;
  const WiFiAP* best = nullptr;
  // Access points are told apart by BSSID: the one in use is the current
  // BSSID, and an access point listed twice counts once.
  std::set<std::string> counted;
  for (const auto& ap : s.APs) {
    if (ap.SSID != s.CurrentSSID) continue;
    if (!counted.insert(ap.BSSID).second) continue;
    ++s.SameSSIDCount;
    if (ap.BSSID == s.CurrentBSSID) continue;
    if (ap.SignalPct > current) ++s.BetterAPCount;
    if (!best || ap.SignalPct > best->SignalPct) best = &ap;
  }

  if (current >= 1 && current <= 49 && best && best->SignalPct > 70) {
    s.StickyClient = true;
    s.StickyEvidence = strf("AP atual %s sinal %d%% — outro AP %s na mesma rede tem sinal %d%%. Roaming não acionou.",
                            s.CurrentBSSID.c_str(), current, best->BSSID.c_str(), best->SignalPct);
    s.Issues.push_back(
        strf("[ALERTA] Sticky client — roam não acionou (atual %d%% vs %d%% disponível)", current, best->SignalPct));
  }

  if (s.CurrentBand == "2.4GHz") {
    for (const auto& ap : s.APs) {
      if (ap.SSID == s.CurrentSSID && ap.Band == "5GHz" && ap.SignalPct >= 60) {
        s.BandImbalance = true;
        s.Issues.push_back(strf(
            "[AVISO] Conectado em 2.4GHz — há AP 5GHz mesma rede com sinal %d%%. Verificar se cliente prefere 5GHz",
            ap.SignalPct));
        break;
      }
    }
  }

  if (current >= 1 && current <= 29 && !s.StickyClient) {
    s.Issues.push_back(strf("[ALERTA] Sinal Wi-Fi muito baixo (%d%%, ~%d dBm) — AP fora de alcance ou interferência",
                            current, s.CurrentRSSI));
  }
}

}  // namespace corvane
