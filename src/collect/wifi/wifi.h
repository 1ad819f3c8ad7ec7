// Wi-Fi survey through NetworkManager's command-line client and the roaming
// analysis of what it sees.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "model/wifi.h"

namespace corvane {

// Time limits of the three commands the survey runs one after another.
// Tests shorten them to exercise a hanging nmcli without waiting 15 s.
struct WiFiScanLimits {
  Duration device = std::chrono::seconds(5);   // nmcli ... device
  Duration list = std::chrono::seconds(15);    // nmcli ... device wifi list
  Duration driver = std::chrono::seconds(3);   // readlink -f on sysfs
};

// Lists the Wi-Fi device and its visible access points; never fails,
// problems end up in Notes.
WiFiScan CollectWiFiScan(const WiFiScanLimits& limits = {});

// Sticky client, band imbalance and weak signal on a collected record;
// recomputes the counters and Issues from scratch.
void AnalyzeWiFiScan(WiFiScan& scan);

// One line of nmcli terse output split into its fields. nmcli escapes ':'
// and '\' inside values with a backslash; both escapes are undone here.
std::vector<std::string> splitNmcli(std::string_view line);

// The terse listing of IN-USE,SSID,BSSID,SIGNAL,CHAN,RATE,SECURITY; short
// lines and hidden networks are skipped, unreadable numbers become 0.
std::vector<WiFiAP> parseNmcliWifiList(std::string_view text);

// Signal percentage to the estimated dBm used throughout the report.
int wifiRSSIFromSignal(int signalPct);
// "2.4GHz" for channels 1-14, "5GHz" for 32-177, "" otherwise.
std::string wifiBandFromChannel(int channel);
// Band from the frequency in MHz ("2.4GHz", "5GHz", "6GHz"), "" when none:
// 6 GHz channels reuse the numbers 1-233, so only the frequency tells them.
std::string wifiBandFromFreq(int mhz);

}  // namespace corvane
