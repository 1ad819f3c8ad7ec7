#include "model/wifi.h"

namespace corvane {

void writeValue(json::Writer& w, const WiFiAP& v) {
  w.beginObject();
  w.field("SSID", v.SSID);
  w.field("BSSID", v.BSSID);
  w.field("SignalPct", v.SignalPct);
  w.field("RSSI", v.RSSI);
  w.field("Channel", v.Channel);
  w.field("Band", v.Band);
  w.field("RadioType", v.RadioType);
  w.field("RateMbps", v.RateMbps);
  w.field("Security", v.Security);
  w.field("IsCurrent", v.IsCurrent);
  w.endObject();
}

void writeValue(json::Writer& w, const WiFiScan& v) {
  w.beginObject();
  w.field("Available", v.Available);
  w.field("IfaceName", v.IfaceName);
  w.field("Connected", v.Connected);
  w.field("CurrentSSID", v.CurrentSSID);
  w.field("CurrentBSSID", v.CurrentBSSID);
  w.field("CurrentSignal", v.CurrentSignal);
  w.field("CurrentRSSI", v.CurrentRSSI);
  w.field("CurrentBand", v.CurrentBand);
  w.field("CurrentRadio", v.CurrentRadio);
  w.field("APs", v.APs);
  w.field("StickyClient", v.StickyClient);
  w.field("StickyEvidence", v.StickyEvidence);
  w.field("BetterAPCount", v.BetterAPCount);
  w.field("SameSSIDCount", v.SameSSIDCount);
  w.field("BandImbalance", v.BandImbalance);
  w.field("RoamingAggressiveness", v.RoamingAggressiveness);
  w.field("DriverName", v.DriverName);
  w.field("DriverVersion", v.DriverVersion);
  w.field("DriverDate", v.DriverDate);
  w.field("Issues", v.Issues);
  w.field("Notes", v.Notes);
  w.endObject();
}

}  // namespace corvane
