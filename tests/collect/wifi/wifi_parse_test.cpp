#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/text.h"
#include "collect/wifi/wifi.h"

namespace corvane {
namespace {

using Fields = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string line;
  Fields want;
};

TEST(WiFiSplitNmcli, UndoesTerseEscapes) {
  const std::vector<SplitCase> cases = {
      {"empty line gives one empty field", "", {""}},
      {"plain fields", "a:b:c", {"a", "b", "c"}},
      {"trailing separator gives empty last field", "a:b:", {"a", "b", ""}},
      {"only separators", "::", {"", "", ""}},
      {"escaped colons of a BSSID", R"(AA\:BB\:CC\:DD\:EE\:FF:x)", {"AA:BB:CC:DD:EE:FF", "x"}},
      {"escaped colon inside an SSID", R"(*:Hotel\:Lobby:1)", {"*", "Hotel:Lobby", "1"}},
      {"escaped backslash becomes one backslash", R"(Guest\\Net:1)", {R"(Guest\Net)", "1"}},
      {"SSID ending in a backslash keeps its separator", R"( :C\:\\:AA\:BB:20)", {" ", R"(C:\)", "AA:BB", "20"}},
      {"lone backslash kept unchanged", R"(a\b:c)", {R"(a\b)", "c"}},
      {"backslash as last byte kept", "ab\\", {"ab\\"}},
      {"three backslashes then colon", R"(x\\\:y)", {R"(x\:y)"}},
      {"non-ASCII and control bytes pass through", "Caf\xc3\xa9\x01\xff:z", {"Caf\xc3\xa9\x01\xff", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitNmcli(c.line), c.want) << c.name;
}

TEST(WiFiParseList, ReadsTheInUseLineWithEscapedUpperCaseBSSID) {
  auto aps = parseNmcliWifiList("*:Office:AA\\:BB\\:CC\\:DD\\:EE\\:01:42:6:130 Mbit/s:WPA2\n");
  ASSERT_EQ(aps.size(), 1u);
  const WiFiAP& ap = aps[0];
  EXPECT_TRUE(ap.IsCurrent);
  EXPECT_EQ(ap.SSID, "Office");
  EXPECT_EQ(ap.BSSID, "aa:bb:cc:dd:ee:01");
  EXPECT_EQ(ap.SignalPct, 42);
  EXPECT_EQ(ap.RSSI, -79);
  EXPECT_EQ(ap.Channel, 6);
  EXPECT_EQ(ap.Band, "2.4GHz");
  EXPECT_EQ(ap.RateMbps, 130);
  EXPECT_EQ(ap.Security, "WPA2");
  EXPECT_EQ(ap.RadioType, "");
}

// One line per case, checked field by field against what the report needs.
struct LineCase {
  const char* name;
  std::string line;
  bool kept;
  std::string ssid;
  int signal, rssi, channel;
  std::string band;
  int rate;
  std::string security;
  bool current;
};

TEST(WiFiParseList, FieldRulesAndFallbacks) {
  const std::vector<LineCase> cases = {
      {"blank in-use mark, two-word security", " :Net:aa\\:bb:75:36:540 Mbit/s:WPA1 WPA2", true, "Net", 75, -63, 36,
       "5GHz", 540, "WPA1 WPA2", false},
      {"open network has empty security", " :Open:aa\\:bb:60:1:54 Mbit/s:", true, "Open", 60, -70, 1, "2.4GHz", 54, "",
       false},
      {"fields are trimmed", "  *  :  Padded  : aa\\:bb :  50 : 11 : 65 Mbit/s : WPA2 ", true, "Padded", 50, -75, 11,
       "2.4GHz", 65, "WPA2", true},
      {"mark other than '*' is not current", "yes:Net:aa\\:bb:50:1:1 Mbit/s:x", true, "Net", 50, -75, 1, "2.4GHz", 1, "x",
       false},
      {"channel 14 is still 2.4GHz", " :N:b:50:14:1 Mbit/s:", true, "N", 50, -75, 14, "2.4GHz", 1, "", false},
      {"channel 20 has no band", " :N:b:50:20:1 Mbit/s:", true, "N", 50, -75, 20, "", 1, "", false},
      {"channel 32 starts 5GHz", " :N:b:50:32:1 Mbit/s:", true, "N", 50, -75, 32, "5GHz", 1, "", false},
      {"channel 177 ends 5GHz", " :N:b:50:177:1 Mbit/s:", true, "N", 50, -75, 177, "5GHz", 1, "", false},
      {"channel 181 has no band", " :N:b:50:181:1 Mbit/s:", true, "N", 50, -75, 181, "", 1, "", false},
      {"non-numeric signal and channel become 0", " :N:b:strong:six:54 Mbit/s:WPA2", true, "N", 0, -100, 0, "", 54,
       "WPA2", false},
      {"number with trailing garbage is not a number", " :N:b:50%:6x:54 Mbit/s:", true, "N", 0, -100, 0, "", 54, "",
       false},
      {"signed numbers are numbers", " :N:b:+80:-3:54 Mbit/s:", true, "N", 80, -60, -3, "", 54, "", false},
      {"signal above 100 estimates -50 dBm", " :N:b:150:6:1 Mbit/s:", true, "N", 150, -50, 6, "2.4GHz", 1, "", false},
      {"signal 100 is -50 dBm", " :N:b:100:6:1 Mbit/s:", true, "N", 100, -50, 6, "2.4GHz", 1, "", false},
      {"signal 99 is -51 dBm", " :N:b:99:6:1 Mbit/s:", true, "N", 99, -51, 6, "2.4GHz", 1, "", false},
      {"signal 1 is -100 dBm", " :N:b:1:6:1 Mbit/s:", true, "N", 1, -100, 6, "2.4GHz", 1, "", false},
      {"negative signal is -100 dBm", " :N:b:-7:6:1 Mbit/s:", true, "N", -7, -100, 6, "2.4GHz", 1, "", false},
      {"huge signal is clamped, not wrapped", " :N:b:99999999999999999999:6:1 Mbit/s:", true, "N", INT_MAX, -50, 6,
       "2.4GHz", 1, "", false},
      {"huge negative channel is clamped", " :N:b:50:-99999999999:1 Mbit/s:", true, "N", 50, -75, INT_MIN, "", 1, "",
       false},
      {"rate without a unit is 0", " :N:b:50:6:540:", true, "N", 50, -75, 6, "2.4GHz", 0, "", false},
      {"rate that is not a number is 0", " :N:b:50:6:fast Mbit/s:", true, "N", 50, -75, 6, "2.4GHz", 0, "", false},
      {"more than seven fields are accepted", " :N:b:50:6:54 Mbit/s:WPA2:extra", true, "N", 50, -75, 6, "2.4GHz", 54,
       "WPA2", false},
      {"hidden network dropped", " ::aa\\:bb:66:6:130 Mbit/s:WPA2", false, "", 0, 0, 0, "", 0, "", false},
      {"blank SSID dropped after trimming", " :   :aa\\:bb:66:6:130 Mbit/s:WPA2", false, "", 0, 0, 0, "", 0, "", false},
      {"empty BSSID dropped", " :Net::66:6:130 Mbit/s:WPA2", false, "", 0, 0, 0, "", 0, "", false},
      {"six fields skipped", "*:Office:aa\\:bb:42:6:130 Mbit/s", false, "", 0, 0, 0, "", 0, "", false},
      {"a single word skipped", "garbage", false, "", 0, 0, 0, "", 0, "", false},
  };
  for (const auto& c : cases) {
    auto aps = parseNmcliWifiList(c.line + "\n");
    if (!c.kept) {
      EXPECT_TRUE(aps.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(aps.size(), 1u) << c.name;
    const WiFiAP& ap = aps[0];
    EXPECT_EQ(ap.SSID, c.ssid) << c.name;
    EXPECT_EQ(ap.SignalPct, c.signal) << c.name;
    EXPECT_EQ(ap.RSSI, c.rssi) << c.name;
    EXPECT_EQ(ap.Channel, c.channel) << c.name;
    EXPECT_EQ(ap.Band, c.band) << c.name;
    EXPECT_EQ(ap.RateMbps, c.rate) << c.name;
    EXPECT_EQ(ap.Security, c.security) << c.name;
    EXPECT_EQ(ap.IsCurrent, c.current) << c.name;
  }
}

TEST(WiFiParseList, LineEndingsEmptyLinesAndOrder) {
  std::string text =
      "\r\n"
      " :First:aa\\:01:10:1:54 Mbit/s:WPA2\r\n"
      "\n"
      "*:Second:aa\\:02:20:2:54 Mbit/s:WPA2\r\n"
      "short:line\n"
      " :Third:aa\\:03:30:3:54 Mbit/s:";  // no final newline
  auto aps = parseNmcliWifiList(text);
  ASSERT_EQ(aps.size(), 3u);
  EXPECT_EQ(aps[0].SSID, "First");
  EXPECT_EQ(aps[0].Security, "WPA2");
  EXPECT_EQ(aps[1].SSID, "Second");
  EXPECT_TRUE(aps[1].IsCurrent);
  EXPECT_EQ(aps[2].SSID, "Third");
  EXPECT_EQ(aps[2].BSSID, "aa:03");
  EXPECT_TRUE(parseNmcliWifiList("").empty());
  EXPECT_TRUE(parseNmcliWifiList("\n\n\r\n").empty());
}

TEST(WiFiParseList, KeepsRawBytesOfHostileSSIDsForTheSanitizer) {
  // Control characters and invalid UTF-8 stay as read: the report sanitizer
  // is the one place that cleans names, for the text and the JSON alike.
  std::string ssid = "Evil\x1b[31mRed\x07\xff\xfeNet";
  auto aps = parseNmcliWifiList(" :" + ssid + ":aa\\:bb:50:6:54 Mbit/s:WPA2\n");
  ASSERT_EQ(aps.size(), 1u);
  EXPECT_EQ(aps[0].SSID, ssid);
}

TEST(WiFiParseList, TenThousandAccessPoints) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += strf("%s:Net%05d:AA\\:BB\\:CC\\:%02X\\:%02X\\:%02X:%d:%d:%d Mbit/s:WPA2\n", i == 9999 ? "*" : " ", i % 50,
                 (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff, i % 101, 1 + i % 165, 54 + i % 900);
  auto aps = parseNmcliWifiList(text);
  ASSERT_EQ(aps.size(), 10000u);
  EXPECT_EQ(aps[9999].SSID, "Net00049");
  EXPECT_EQ(aps[9999].BSSID, "aa:bb:cc:00:27:0f");
  EXPECT_EQ(aps[9999].SignalPct, 9999 % 101);
  EXPECT_TRUE(aps[9999].IsCurrent);
  EXPECT_FALSE(aps[9998].IsCurrent);
}

// ---- analysis

struct APRow {
  std::string ssid;
  std::string bssid;
  int signal;
  int channel;
  bool current = false;
};

WiFiScan connectedScan(const std::vector<APRow>& rows) {
  WiFiScan s;
  s.Available = true;
  s.Connected = true;
  s.IfaceName = "wlan0";
  for (const auto& a : rows) {
    WiFiAP ap;
    ap.SSID = a.ssid;
    ap.BSSID = a.bssid;
    ap.SignalPct = a.signal;
    ap.RSSI = wifiRSSIFromSignal(a.signal);
    ap.Channel = a.channel;
    ap.Band = wifiBandFromChannel(a.channel);
    ap.IsCurrent = a.current;
    if (a.current && s.CurrentSSID.empty()) {
      s.CurrentSSID = ap.SSID;
      s.CurrentBSSID = ap.BSSID;
      s.CurrentSignal = ap.SignalPct;
      s.CurrentRSSI = ap.RSSI;
      s.CurrentBand = ap.Band;
    }
    s.APs.push_back(ap);
  }
  return s;
}

struct AnalyzeCase {
  const char* name;
  std::vector<APRow> aps;
  bool sticky;
  bool band;
  int better;
  int same;
  std::vector<std::string> issues;
  std::string evidence = "";
};

TEST(WiFiAnalyze, RulesCountersAndIssueOrder) {
  const std::string weak25 = "[ALERTA] Sinal Wi-Fi muito baixo (25%, ~-88 dBm) — AP fora de alcance ou interferência";
  const std::vector<AnalyzeCase> cases = {
      {"45 with another at 71: sticky",
       {{"Office", "aa:01", 45, 36, true}, {"Office", "aa:02", 71, 40}},
       true,
       false,
       1,
       2,
       {"[ALERTA] Sticky client — roam não acionou (atual 45% vs 71% disponível)"},
       "AP atual aa:01 sinal 45% — outro AP aa:02 na mesma rede tem sinal 71%. Roaming não acionou."},
      {"25 with another at 80: sticky suppresses weak signal",
       {{"Office", "aa:01", 25, 36, true}, {"Office", "aa:02", 80, 40}},
       true,
       false,
       1,
       2,
       {"[ALERTA] Sticky client — roam não acionou (atual 25% vs 80% disponível)"}},
      {"25 with another at 70: weak signal only",
       {{"Office", "aa:01", 25, 36, true}, {"Office", "aa:02", 70, 40}},
       false,
       false,
       1,
       2,
       {weak25}},
      {"50 is above the sticky range",
       {{"Office", "aa:01", 50, 36, true}, {"Office", "aa:02", 95, 40}},
       false,
       false,
       1,
       2,
       {}},
      {"49 is inside it",
       {{"Office", "aa:01", 49, 36, true}, {"Office", "aa:02", 95, 40}},
       true,
       false,
       1,
       2,
       {"[ALERTA] Sticky client — roam não acionou (atual 49% vs 95% disponível)"}},
      {"signal 0 fires nothing",
       {{"Office", "aa:01", 0, 36, true}, {"Office", "aa:02", 95, 40}},
       false,
       false,
       1,
       2,
       {}},
      {"29 is weak, 30 is not",
       {{"Office", "aa:01", 29, 36, true}},
       false,
       false,
       0,
       1,
       {"[ALERTA] Sinal Wi-Fi muito baixo (29%, ~-86 dBm) — AP fora de alcance ou interferência"}},
      {"30 is not weak", {{"Office", "aa:01", 30, 36, true}}, false, false, 0, 1, {}},
      {"on channel 11 with a 5GHz AP at 60: band imbalance",
       {{"Office", "aa:01", 70, 11, true}, {"Office", "aa:02", 60, 36}},
       false,
       true,
       0,
       2,
       {"[AVISO] Conectado em 2.4GHz — há AP 5GHz mesma rede com sinal 60%. Verificar se cliente prefere 5GHz"}},
      {"at 59 no band imbalance",
       {{"Office", "aa:01", 70, 11, true}, {"Office", "aa:02", 59, 36}},
       false,
       false,
       0,
       2,
       {}},
      {"first 5GHz AP in list order is reported, not the strongest",
       {{"Office", "aa:01", 70, 11, true}, {"Office", "aa:02", 61, 149}, {"Office", "aa:03", 99, 36}},
       false,
       true,
       1,
       3,
       {"[AVISO] Conectado em 2.4GHz — há AP 5GHz mesma rede com sinal 61%. Verificar se cliente prefere 5GHz"}},
      {"other SSIDs and other case are not the same network",
       {{"Office", "aa:01", 20, 6, true}, {"office", "aa:02", 99, 36}, {"Guest", "aa:03", 99, 40}},
       false,
       false,
       0,
       1,
       {"[ALERTA] Sinal Wi-Fi muito baixo (20%, ~-90 dBm) — AP fora de alcance ou interferência"}},
      {"sticky then band; weak signal suppressed by sticky",
       {{"Office", "aa:01", 10, 6, true}, {"Office", "aa:02", 90, 1}, {"Office", "aa:03", 65, 36}},
       true,
       true,
       2,
       3,
       {"[ALERTA] Sticky client — roam não acionou (atual 10% vs 90% disponível)",
        "[AVISO] Conectado em 2.4GHz — há AP 5GHz mesma rede com sinal 65%. Verificar se cliente prefere 5GHz"}},
      {"equal best alternatives: the first listed wins",
       {{"Office", "aa:01", 30, 36, true}, {"Office", "aa:02", 80, 40}, {"Office", "aa:03", 80, 44}},
       true,
       false,
       2,
       3,
       {"[ALERTA] Sticky client — roam não acionou (atual 30% vs 80% disponível)"},
       "AP atual aa:01 sinal 30% — outro AP aa:02 na mesma rede tem sinal 80%. Roaming não acionou."},
      {"no AP in use: nothing",
       {{"Office", "aa:01", 20, 6}, {"Office", "aa:02", 90, 36}},
       false,
       false,
       0,
       0,
       {}},
  };
  for (const auto& c : cases) {
    WiFiScan s = connectedScan(c.aps);
    AnalyzeWiFiScan(s);
    EXPECT_EQ(s.StickyClient, c.sticky) << c.name;
    EXPECT_EQ(s.BandImbalance, c.band) << c.name;
    EXPECT_EQ(s.BetterAPCount, c.better) << c.name;
    EXPECT_EQ(s.SameSSIDCount, c.same) << c.name;
    EXPECT_EQ(s.Issues, c.issues) << c.name;
    if (!c.evidence.empty()) {
      EXPECT_EQ(s.StickyEvidence, c.evidence) << c.name;
    }
    if (!c.sticky) {
      EXPECT_EQ(s.StickyEvidence, "") << c.name;
    }
  }
}

TEST(WiFiAnalyze, RerunClearsEarlierResults) {
  WiFiScan s = connectedScan({{"Office", "aa:01", 10, 6, true}, {"Office", "aa:02", 90, 36}});
  AnalyzeWiFiScan(s);
  AnalyzeWiFiScan(s);
  EXPECT_EQ(s.Issues.size(), 2u);
  EXPECT_EQ(s.SameSSIDCount, 2);
  EXPECT_EQ(s.BetterAPCount, 1);

  // Disconnected since: the earlier verdicts must not survive.
  s.Connected = false;
  AnalyzeWiFiScan(s);
  EXPECT_FALSE(s.StickyClient);
  EXPECT_FALSE(s.BandImbalance);
  EXPECT_EQ(s.StickyEvidence, "");
  EXPECT_EQ(s.BetterAPCount, 0);
  EXPECT_EQ(s.SameSSIDCount, 0);
  EXPECT_TRUE(s.Issues.empty());
}

TEST(WiFiAnalyze, UnavailableRecordIsLeftAlone) {
  WiFiScan s;
  s.Notes = {"no wifi interface present"};
  s.Issues = {"kept"};
  s.SameSSIDCount = 3;
  AnalyzeWiFiScan(s);
  EXPECT_EQ(s.Issues, std::vector<std::string>{"kept"});
  EXPECT_EQ(s.SameSSIDCount, 3);
  EXPECT_EQ(s.Notes, std::vector<std::string>{"no wifi interface present"});
}

}  // namespace
}  // namespace corvane
