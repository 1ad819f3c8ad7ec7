#include <gtest/gtest.h>

#include "model/wifi.h"

namespace corvane {
namespace {

TEST(WiFiModelJSON, EmptyScanWritesEveryFieldAndNullLists) {
  EXPECT_EQ(toJSON(WiFiScan{}, 0),
            R"({"Available":false,"IfaceName":"","Connected":false,"CurrentSSID":"","CurrentBSSID":"",)"
            R"("CurrentSignal":0,"CurrentRSSI":0,"CurrentBand":"","CurrentRadio":"","APs":null,)"
            R"("StickyClient":false,"StickyEvidence":"","BetterAPCount":0,"SameSSIDCount":0,)"
            R"("BandImbalance":false,"RoamingAggressiveness":"","DriverName":"","DriverVersion":"",)"
            R"("DriverDate":"","Issues":null,"Notes":null})");
}

TEST(WiFiModelJSON, PopulatedScanKeepsFieldOrder) {
  WiFiAP cur;
  cur.SSID = "Office";
  cur.BSSID = "aa:bb:cc:dd:ee:01";
  cur.SignalPct = 42;
  cur.RSSI = -79;
  cur.Channel = 6;
  cur.Band = "2.4GHz";
  cur.RateMbps = 130;
  cur.Security = "WPA2";
  cur.IsCurrent = true;
  WiFiAP other;
  other.SSID = "Office";
  other.BSSID = "aa:bb:cc:dd:ee:02";
  other.SignalPct = 71;
  other.RSSI = -65;
  other.Channel = 36;
  other.Band = "5GHz";
  other.RateMbps = 540;
  other.Security = "WPA1 WPA2";

  WiFiScan s;
  s.Available = true;
  s.IfaceName = "wlp2s0";
  s.Connected = true;
  s.CurrentSSID = "Office";
  s.CurrentBSSID = "aa:bb:cc:dd:ee:01";
  s.CurrentSignal = 42;
  s.CurrentRSSI = -79;
  s.CurrentBand = "2.4GHz";
  s.APs = {cur, other};
  s.StickyClient = true;
  s.StickyEvidence = "AP atual aa:bb:cc:dd:ee:01 sinal 42%";
  s.BetterAPCount = 1;
  s.SameSSIDCount = 2;
  s.BandImbalance = true;
  s.DriverName = "iwlwifi";
  s.Issues = {"[ALERTA] Sticky client", "[AVISO] Conectado em 2.4GHz"};
  // Notes stays empty: a list that was never filled is null.
  EXPECT_EQ(toJSON(s, 0),
            R"({"Available":true,"IfaceName":"wlp2s0","Connected":true,"CurrentSSID":"Office",)"
            R"("CurrentBSSID":"aa:bb:cc:dd:ee:01","CurrentSignal":42,"CurrentRSSI":-79,"CurrentBand":"2.4GHz",)"
            R"("CurrentRadio":"","APs":[)"
            R"({"SSID":"Office","BSSID":"aa:bb:cc:dd:ee:01","SignalPct":42,"RSSI":-79,"Channel":6,)"
            R"("Band":"2.4GHz","RadioType":"","RateMbps":130,"Security":"WPA2","IsCurrent":true},)"
            R"({"SSID":"Office","BSSID":"aa:bb:cc:dd:ee:02","SignalPct":71,"RSSI":-65,"Channel":36,)"
            R"("Band":"5GHz","RadioType":"","RateMbps":540,"Security":"WPA1 WPA2","IsCurrent":false}],)"
            R"("StickyClient":true,"StickyEvidence":"AP atual aa:bb:cc:dd:ee:01 sinal 42%",)"
            R"("BetterAPCount":1,"SameSSIDCount":2,"BandImbalance":true,"RoamingAggressiveness":"",)"
            R"("DriverName":"iwlwifi","DriverVersion":"","DriverDate":"",)"
            R"("Issues":["[ALERTA] Sticky client","[AVISO] Conectado em 2.4GHz"],"Notes":null})");
}

}  // namespace
}  // namespace corvane
