// parseNmcliWifiList on arbitrary bytes, with the roaming analysis and the
// report section run on what it returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/wifi/wifi.h"
#include "report/sections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  corvane::WiFiScan s;
  s.Available = true;
  s.Connected = true;
  s.APs = corvane::parseNmcliWifiList(text);
  for (const auto& ap : s.APs) {
    if (ap.SSID.empty() || ap.BSSID.empty()) std::abort();
    if (ap.RSSI < -100 || ap.RSSI > -50) std::abort();
    if (ap.IsCurrent && s.CurrentSSID.empty()) {
      s.CurrentSSID = ap.SSID;
      s.CurrentBSSID = ap.BSSID;
      s.CurrentSignal = ap.SignalPct;
      s.CurrentRSSI = ap.RSSI;
      s.CurrentBand = ap.Band;
    }
  }
  corvane::AnalyzeWiFiScan(s);
  if (s.SameSSIDCount < s.BetterAPCount) std::abort();
  corvane::txtFormatter f;
  corvane::writeWiFiSection(f, s);
  return 0;
}
