// Result records of the Wi-Fi survey and its roaming analysis.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// One visible access point as NetworkManager lists it.
struct WiFiAP {
  std::string SSID;
  std::string BSSID;  // lower case, colon-separated
  int SignalPct = 0;  // 0-100 as nmcli reports it
  int RSSI = 0;       // dBm estimated from SignalPct
  int Channel = 0;
  std::string Band;       // "2.4GHz", "5GHz" or empty
  std::string RadioType;  // not available from nmcli; always empty
  int RateMbps = 0;
  std::string Security;  // as nmcli prints it; empty for open networks
  bool IsCurrent = false;
};

// The survey of the first Wi-Fi device and the analysis of its access points.
struct WiFiScan {
  bool Available = false;  // a Wi-Fi device exists
  std::string IfaceName;
  bool Connected = false;
  std::string CurrentSSID;
  std::string CurrentBSSID;
  int CurrentSignal = 0;
  int CurrentRSSI = 0;
  std::string CurrentBand;
  std::string CurrentRadio;  // always empty
  std::vector<WiFiAP> APs;   // nmcli output order
  bool StickyClient = false;
  std::string StickyEvidence;
  int BetterAPCount = 0;  // same SSID, stronger than the current AP
  int SameSSIDCount = 0;  // current AP included
  bool BandImbalance = false;
  std::string RoamingAggressiveness;  // always empty
  std::string DriverName;             // kernel module of the interface
  std::string DriverVersion;          // always empty
  std::string DriverDate;             // always empty
  std::vector<std::string> Issues;    // each begins with its level in brackets
  std::vector<std::string> Notes;     // collection problems
};

void writeValue(json::Writer& w, const WiFiAP& v);
void writeValue(json::Writer& w, const WiFiScan& v);

}  // namespace corvane
